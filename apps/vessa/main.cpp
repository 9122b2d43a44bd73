// vessa: the reference host app around the Vessa layer, for a terminal or a script.
#include <langinfo.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <exception>
#include <memory>

#include "ReplaySession.h"
#include "Runner.h"
#include "RunnerOptions.h"
#include "StandIns.h"

namespace {

std::atomic<int> g_stop{0};

void OnSignal(int signal) { g_stop = signal; }

// Line editing needs a UTF-8 character type for Chinese input; the environment's if it is one.
void UseUtf8() {
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

void InstallSignals() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: the wait for input returns at once
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int main(int argc, char** argv) {
  auto parsed = runner::RunnerOptions::Parse(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.options) {
    std::fputs(parsed.message.c_str(), parsed.exitCode == 0 ? stdout : stderr);
    return parsed.exitCode;
  }
  const runner::RunnerOptions& options = *parsed.options;
  if (!options.replayPath.empty()) {
    return runner::ReplaySession(options.replayPath, options.outPath, options.bundlesDir).Run();
  }
  UseUtf8();
  InstallSignals();

  // Every service without an address gets its stand-in on 127.0.0.1.
  std::unique_ptr<runner::StandIns> standIns;
  try {
    standIns = std::make_unique<runner::StandIns>(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vessa: a stand-in could not start: %s\n", e.what());
    return 1;
  }
  runner::Runner run(options, standIns->services(), standIns->Notes(), standIns->Hooks());
  return run.Run(g_stop);
}
