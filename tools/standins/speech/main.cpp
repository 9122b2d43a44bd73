// vessa-speechd: the speech-service stand-in as a program of its own. Listens on 127.0.0.1, prints
// its URL, and serves until SIGINT or SIGTERM.
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <mutex>
#include <string>

#include "SpeechService.h"

namespace {
// A development account of the stand-in, in the forms the real service uses (8 hex digits, 32 hex
// digits, 32 Base64 characters). Not a secret of any real account.
constexpr const char* kDefaultAppId = "5eed5eed";
constexpr const char* kDefaultApiKey = "0123456789abcdef0123456789abcdef";
constexpr const char* kDefaultApiSecret = "c3RhbmRpbi1zZWNyZXQtZm9yLXZlc3Nh";
}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"vessa-speechd: a stand-in for the online speech service on 127.0.0.1"};
  standins::SpeechService::Options options;
  options.appId = kDefaultAppId;
  options.apiKey = kDefaultApiKey;
  options.apiSecret = kDefaultApiSecret;
  bool quiet = false;
  app.add_option("-p,--port", options.port, "port on 127.0.0.1 (0: any free port)")->envname("VESSA_SPEECHD_PORT");
  app.add_option("--app-id", options.appId, "APPID the request frames must carry")->envname("VESSA_TTS_APPID");
  app.add_option("--api-key", options.apiKey, "APIKey the signed URL must name")->envname("VESSA_TTS_APIKEY");
  app.add_option("--api-secret", options.apiSecret, "APISecret the URL must be signed with")->envname("VESSA_TTS_APISECRET");
  app.add_option("--path", options.path, "path of the service")->capture_default_str();
  app.add_flag("-q,--quiet", quiet, "no log lines, only the URL");
  CLI11_PARSE(app, argc, argv);

  static std::mutex logMutex;
  if (!quiet) {
    options.log = [](const std::string& line) {
      std::lock_guard lock(logMutex);
      std::fprintf(stderr, "vessa-speechd: %s\n", line.c_str());
    };
  }

  // Signals are taken by sigwait below, so block them before any thread starts.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  const std::string appId = options.appId;
  const std::string apiKey = options.apiKey;
  try {
    standins::SpeechService service(std::move(options));
    std::printf("%s\n", service.Url().c_str());
    std::fflush(stdout);
    if (!quiet) std::fprintf(stderr, "vessa-speechd: app id %s, api key %s\n", appId.c_str(), apiKey.c_str());
    int received = 0;
    sigwait(&signals, &received);
    service.Stop();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vessa-speechd: cannot start: %s\n", e.what());
    return 1;
  }
  return 0;
}
