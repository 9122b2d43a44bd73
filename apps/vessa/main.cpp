// vessa: the reference host app around the Vessa layer, for a terminal or a script.
#include <langinfo.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "Runner.h"
#include "RunnerOptions.h"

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
  UseUtf8();
  InstallSignals();

  runner::HostApp::Services services{options.wsUrl,    options.ttsUrl,    options.backendUrl,
                                     options.ttsAppId, options.ttsApiKey, options.ttsApiSecret};
  std::vector<std::string> notes{
      "conversation " + (services.wsUrl.empty() ? std::string("(none)") : services.wsUrl),
      "speech " + (services.ttsUrl.empty() ? std::string("(none)") : services.ttsUrl),
      "backend " + (services.backendUrl.empty() ? std::string("(none)") : services.backendUrl)};
  runner::Runner run(options, std::move(services), std::move(notes), {});
  return run.Run(g_stop);
}
