// A stand-in for the backend HTTP API on 127.0.0.1, for the runner's offline mode and the
// integration tests: the seven endpoints the layer calls, with plausible data, and a switch that
// makes them fail. Runs on a thread of its own; every member may be called from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace standins {

class BackendApi {
 public:
  struct Options {
    uint16_t port = 0;  // 0: an ephemeral port
  };

  explicit BackendApi(Options options = {});
  ~BackendApi();
  BackendApi(const BackendApi&) = delete;
  BackendApi& operator=(const BackendApi&) = delete;

  uint16_t port() const;
  // The base URL the host hands the layer: "http://127.0.0.1:<port>/".
  std::string BaseUrl() const;

  // While failing, every endpoint answers HTTP 500.
  void SetFailing(bool failing);

  // Closes every connection and stops the thread; the destructor does it too.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace standins
