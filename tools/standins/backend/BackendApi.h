// A stand-in for the backend HTTP API on 127.0.0.1, for the runner's offline mode and the
// integration tests: the seven endpoints the layer calls, with plausible data, and a switch that
// makes them fail. Runs on a thread of its own; every member may be called from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace standins {

class BackendApi {
 public:
  struct Options {
    uint16_t port = 0;  // 0: an ephemeral port
    // The speech account the voice configuration hands out (the one the speech stand-in checks).
    std::string vcn;
    std::string appId;
    std::string apiKey;
    std::string apiSecret;
    // The assistant's name until a rename.
    std::string assistantName = "小维";
    bool failing = false;
    // One line per request answered and per connection fault, called on the server's thread;
    // empty: nothing is logged.
    std::function<void(const std::string& line)> log;
  };

  // Listening when constructed; std::runtime_error when the port cannot be bound.
  BackendApi();
  explicit BackendApi(Options options);
  ~BackendApi();
  BackendApi(const BackendApi&) = delete;
  BackendApi& operator=(const BackendApi&) = delete;

  uint16_t port() const;
  // The base URL the host hands the layer: "http://127.0.0.1:<port>/".
  std::string BaseUrl() const;

  // While failing, every endpoint answers HTTP 500.
  void SetFailing(bool failing);
  // The assistant's name, as the last rename left it.
  std::string AssistantName() const;
  // Requests answered so far, refusals and errors included.
  uint64_t RequestCount() const;

  // Closes every connection and stops the thread; the destructor does it too.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace standins
