// A stand-in for the online speech service on 127.0.0.1, built on LoopbackWebSocketServer. Its
// gateway checks every handshake as the real one does: the query's authorization is decoded, the
// HMAC-SHA256 signature is recomputed over "host: ...", "date: ..." and the request line with the
// account's secret (a bad or missing one is refused with 401), and a date more than 300 s off the
// service's clock is refused with 403. Query values are form-decoded, so a "+" that was not
// percent-encoded reads as a space and breaks the signature, as it would at the real gateway.
// Each request frame is parsed and checked (app id, format, status 2, Base64 text); the answer is
// audio frames of status 1 and a final one of status 2 whose "audio" is Base64 of 16-bit
// little-endian PCM derived from the text, or an error frame ("code" not 0) and a close.
// Scriptable: refuse the next handshakes, fail the next requests, hold answers until released,
// escape "/" in the audio; the server beneath can stall handshakes or stop answering.
// Every member may be called from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/LoopbackWebSocketServer.h"

namespace test {

class LoopbackSpeechService {
 public:
  struct Account {
    std::string appId;
    std::string apiKey;
    std::string apiSecret;
  };
  // One request frame as the service read it.
  struct Request {
    int connection = 0;
    // Every member path in the order the frame holds them ("common", "common.app_id", ...).
    std::vector<std::string> order;
    std::string appId;
    std::string aue;
    std::string vcn;
    std::string tte;
    int64_t pitch = 0;
    int64_t speed = 0;
    int64_t status = 0;
    std::string text;  // decoded from Base64
  };
  // How the gateway answered one handshake.
  struct Verdict {
    int connection = 0;
    unsigned status = 0;  // 0: accepted
    std::string reason;
    std::string date;     // the query's date, decoded
    std::string host;     // the query's host, decoded
    std::string signature;
  };

  static constexpr const char* kPath = "/v2/tts";
  static constexpr int kAllowedSkewSeconds = 300;

  explicit LoopbackSpeechService(Account account);
  LoopbackSpeechService(const LoopbackSpeechService&) = delete;
  LoopbackSpeechService& operator=(const LoopbackSpeechService&) = delete;

  // "ws://127.0.0.1:<port>/v2/tts"
  std::string Url() const { return server_.Url(kPath); }
  LoopbackWebSocketServer& server() { return server_; }
  const Account& account() const { return account_; }

  // The gateway's clock for the date check; the system clock until set.
  void SetNow(std::chrono::system_clock::time_point now);
  // The next `count` handshakes that pass the checks are refused with `status` all the same.
  void RefuseNextHandshakes(size_t count, unsigned status);
  // The next `count` requests are answered with an error frame of `code`, then a close.
  void FailNextRequests(size_t count, int code = 10160);
  // While holding, requests are recorded but their frames wait for ReleaseAnswers.
  void HoldAnswers(bool hold);
  void ReleaseAnswers();
  // Audio of every spoken character, in samples (default 160: 10 ms at 16 kHz).
  void SetSamplesPerCharacter(size_t samples);
  // PCM bytes per audio frame (default 8192).
  void SetFrameBytes(size_t bytes);
  // Writes "/" in the audio as "\/", as some JSON encoders do.
  void EscapeSlashes(bool escape);

  std::vector<Request> requests() const;
  std::vector<Verdict> verdicts() const;
  // Frames waiting for ReleaseAnswers.
  size_t heldCount() const;

  // The PCM this service speaks for a text, and the samples a client must make of it.
  std::vector<int16_t> Pcm(std::string_view text) const;
  std::vector<float> ExpectedSamples(std::string_view text) const;
  // The answer frames for a text, as the service sends them.
  std::vector<std::string> AnswerFrames(std::string_view text) const;

  // The gateway's check of one handshake; 0 when it passes.
  Verdict Verify(const LoopbackWebSocketServer::Handshake& handshake) const;
  // "Wed, 10 Jul 2019 07:35:43 GMT" read back; nullopt unless it is exactly that form.
  static std::optional<std::chrono::system_clock::time_point> ParseHttpDate(std::string_view text);
  // Form decoding of one query value: "%XX" escapes and "+" as a space.
  static std::string DecodeQueryValue(std::string_view value);

 private:
  unsigned CheckHandshake(const LoopbackWebSocketServer::Handshake& handshake);
  std::vector<LoopbackWebSocketServer::Frame> Answer(const LoopbackWebSocketServer::Frame& frame);
  std::optional<Request> ReadRequest(const LoopbackWebSocketServer::Frame& frame, int& errorCode) const;
  static std::string ErrorFrame(int code, std::string_view message, int connection);

  const Account account_;

  mutable std::mutex mutex_;
  std::optional<std::chrono::system_clock::time_point> now_;
  size_t refuseCount_ = 0;
  unsigned refuseStatus_ = 0;
  size_t failCount_ = 0;
  int failCode_ = 0;
  bool hold_ = false;
  std::vector<LoopbackWebSocketServer::Frame> held_;
  size_t samplesPerCharacter_ = 160;
  size_t frameBytes_ = 8192;
  bool escapeSlashes_ = false;
  std::vector<Request> requests_;
  std::vector<Verdict> verdicts_;
  // Last, so its thread stops before anything it calls into goes away.
  LoopbackWebSocketServer server_;
};

}  // namespace test
