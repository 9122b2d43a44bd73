// The speech service's protocol, apart from any queue: the signed connection URL, the request
// frame of one text, the answer frames and the decoding of their Base64 16-bit PCM into float
// samples. TTSCore keeps the settings and the signing state and calls in here. Main thread for the
// reader it owns; the static operations are stateless and run on any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "speech/TTSAnswerFrame.h"

namespace WebTTS {

class TTSProtocol {
 public:
  // The steps of one signature, kept so TTSCore can show them as its signing state.
  struct Signing {
    std::string host;
    std::string date;
    std::string signature_origin;
    std::string signature;
    std::string authorization_origin;
    std::string authorization;
    // The URL to connect to, its query values percent-encoded.
    std::string url;
  };

  // Signs `url` for one connection at `now`; nullopt with `error` when `url` is not usable.
  static std::optional<Signing> Sign(const std::string& url, const std::string& apiKey, const std::string& apiSecret,
                                     std::chrono::system_clock::time_point now, std::string& error);
  // The one request frame of a text.
  static std::string RequestFrame(const std::string& appId, const std::string& vcn, std::string_view text);

  // Reads one answer frame; what it hands out stays valid until the next Read and while `text` lives.
  const TTSAnswerFrame& Read(std::string_view text) {
    frame_.Parse(text);
    return frame_;
  }
  // The same, and the samples of an audio frame are appended to `out` as they are read, the
  // frame's Base64 text passed over once. `audioOk` tells whether the audio was valid Base64;
  // when it was not, or the frame is no audio frame, `out` is as it was.
  const TTSAnswerFrame& ReadAudio(std::string_view text, std::vector<float>& out, bool& audioOk);

  // Decodes Base64 16-bit little-endian PCM straight into samples appended to `out` (an odd last
  // byte is ignored). False, and `out` as it was, when the text is not valid Base64.
  static bool AppendAudio(std::string_view base64, std::vector<float>& out);
  // Decodes the Base64 text at the start of `from` up to the closing quote of the JSON string it
  // is the content of, appending the samples to `out`; its length, or nullopt (and `out` as it
  // was) when no valid Base64 text runs up to a quote there.
  static std::optional<size_t> AppendAudioString(std::string_view from, std::vector<float>& out);
  // Little-endian 16-bit PCM to floats in -1 ... 32767/32768, appended to `out`.
  static void AppendSamples(std::span<const uint8_t> bytes, std::vector<float>& out);
  static std::vector<float> bytesToFloat(std::span<const uint8_t> bytes);

  // "" for an empty value, else Base64 of its bytes.
  static std::string ToBase64String(const std::string& value);
  // Base64 of HMAC-SHA256(key, message); "" if the digest cannot be computed.
  static std::string HmacSHA256(const std::string& message, const std::string& key);

 private:
  TTSAnswerFrame frame_;
};

}  // namespace WebTTS
