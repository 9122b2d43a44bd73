// vessa-backendd: the backend stand-in as a program of its own. Prints its base URL on the first
// line of standard output and answers until SIGINT or SIGTERM.
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <pthread.h>

#include "BackendApi.h"

int main(int argc, char** argv) {
  CLI::App app{"A stand-in for the backend HTTP API on 127.0.0.1"};
  standins::BackendApi::Options options;
  bool quiet = false;
  app.add_option("-p,--port", options.port, "Port to listen on (0: any free port)")->capture_default_str();
  app.add_flag("--fail", options.failing, "Answer every request with HTTP 500");
  app.add_option("--vcn", options.vcn, "Voice name the voice configuration hands out");
  app.add_option("--app-id", options.appId, "Speech account APPID the voice configuration hands out");
  app.add_option("--api-key", options.apiKey, "Speech account APIKey the voice configuration hands out");
  app.add_option("--api-secret", options.apiSecret, "Speech account APISecret the voice configuration hands out");
  app.add_option("--name", options.assistantName, "The assistant's name until a rename")->capture_default_str();
  app.add_flag("-q,--quiet", quiet, "Do not log each request on standard error");
  CLI11_PARSE(app, argc, argv);

  // The signals are taken by sigwait below; the server's thread, started after this, inherits the
  // mask and never sees them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  static std::mutex logMutex;
  if (!quiet) {
    options.log = [](const std::string& line) {
      std::lock_guard lock(logMutex);
      std::cerr << line << '\n';
    };
  }
  try {
    standins::BackendApi server(std::move(options));
    std::cout << server.BaseUrl() << std::endl;
    int received = 0;
    sigwait(&signals, &received);
    server.Stop();
  } catch (const std::exception& error) {
    std::cerr << "vessa-backendd: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
