// A stand-in for the online speech service on 127.0.0.1, for the runner's offline mode and the
// integration tests. It checks the signed URL as the service's gateway does (401 for a bad
// signature, 403 for a date too far off), takes the request frame, and answers with frames of 16 kHz
// 16-bit PCM synthesised by espeak-ng's Mandarin voice, streaming before the whole text is
// synthesised. Runs on two threads of its own (network and synthesis); every member may be called
// from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace standins {

class SpeechService {
 public:
  struct Options {
    uint16_t port = 0;  // 0: an ephemeral port
    // The account the signed URL must be made with.
    std::string appId;
    std::string apiKey;
    std::string apiSecret;
    // The path the service answers on; the gateway refuses any other with 404.
    std::string path = "/v2/tts";
    // The gateway's clock for the date check; empty: the system clock.
    std::function<std::chrono::system_clock::time_point()> clock;
    // Receives the service's log lines (refusals, error answers, connections), on the service's
    // threads; empty: nothing is logged. Never given a secret or a signature.
    std::function<void(const std::string&)> log;
  };

  // Listens at once; throws boost::system::system_error when the port cannot be had.
  explicit SpeechService(Options options);
  ~SpeechService();
  SpeechService(const SpeechService&) = delete;
  SpeechService& operator=(const SpeechService&) = delete;

  uint16_t port() const;
  // The address the layer is configured with: "ws://127.0.0.1:<port>/...".
  std::string Url() const;

  // Closes every connection and stops the threads; the destructor does it too.
  void Stop();

  // While paused, synthesis halts after each piece of audio it hands out, until unpaused: a test
  // sees what the client has received while synthesis is still under way.
  void PauseSynthesis(bool paused);
  // A text is being synthesised now.
  bool Synthesising() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace standins
