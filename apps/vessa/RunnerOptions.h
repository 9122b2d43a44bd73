// What one run of the runner is told on its command line and through the environment: who the user
// is, which services to talk to (an address given replaces that service's local stand-in), where
// sound and data go, and how envelopes are shown. Parse() is the only place options are read.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace runner {

struct RunnerOptions {
  static constexpr const char* kDemoUser = "vessa-demo-user";
  static constexpr const char* kDemoToken = "vessa-demo-token";
  static constexpr const char* kGuestToken = "noLoginToken";
  static constexpr const char* kDeviceId = "vessa-runner";

  std::string userId = kDemoUser;
  std::string token = kDemoToken;
  bool guest = false;  // the token of a user without an account: the conversation connects, no backend

  // Service addresses; empty: the local stand-in.
  std::string wsUrl, ttsUrl, backendUrl;
  // The speech account; with the stand-in, the runner makes one up for both sides.
  std::string ttsAppId, ttsApiKey, ttsApiSecret;
  // The conversation stand-in's language model; empty: its built-in answers.
  std::string llmUrl, llmModel, llmApiKey;

  std::string audio = "device";  // "device" (WAV files when no device opens), "wav" or "silent"
  std::string wavDir;            // empty: "wav" under the data folder
  std::string dataDir;           // empty: DefaultDataDir()
  std::string bundlesDir;        // empty: the bundles of the build the library comes from
  std::string traceFile;         // stage times as Chrome trace-event JSON, written at exit
  bool raw = false;
  bool log = false;
  bool review = false;
  bool muted = false;  // the sound setting the host reports at start
  bool chatVisible = true;
  std::string recordPath;  // --record: the session is written there
  std::string replayPath;  // --replay: a recording is played back instead of a session
  std::string outPath;     // --out: where a replay writes the outbound envelopes; empty: stdout

  // The token the layer is given at start-up.
  std::string StartToken() const { return guest ? kGuestToken : token; }

  // "$XDG_CACHE_HOME/vessa", else "$HOME/.cache/vessa", else "<temp dir>/vessa-<uid>".
  static std::string DefaultDataDir();

  struct Parsed;
  // Reads the options; `--help` and errors give a message and an exit code instead.
  static Parsed Parse(const std::vector<std::string>& args);
};

struct RunnerOptions::Parsed {
  std::optional<RunnerOptions> options;  // empty: exit with `exitCode` after printing `message`
  int exitCode = 0;
  std::string message;
};

}  // namespace runner
