#include "RunnerOptions.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace runner {

std::string RunnerOptions::DefaultDataDir() {
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/') {
    return (std::filesystem::path(cache) / "vessa").string();
  }
  if (const char* home = std::getenv("HOME"); home && *home == '/') {
    return (std::filesystem::path(home) / ".cache" / "vessa").string();
  }
  std::error_code ec;
  const auto temp = std::filesystem::temp_directory_path(ec);
  return ((ec ? std::filesystem::path("/tmp") : temp) / ("vessa-" + std::to_string(getuid()))).string();
}

RunnerOptions::Parsed RunnerOptions::Parse(const std::vector<std::string>& args) {
  RunnerOptions o;
  CLI::App app{
      "vessa: plays the host app around the Vessa layer. Type a question, or a /command (/help lists them).\n"
      "Without addresses it starts local stand-ins for the conversation server, the speech service and\n"
      "the backend on 127.0.0.1, so it works offline.",
      "vessa"};
  app.add_option("--user", o.userId, "user id the host reports")->capture_default_str();
  auto* token = app.add_option("--token", o.token, "the user's token")->envname("VESSA_TOKEN");
  app.add_flag("--guest", o.guest, "start as a guest (token \"noLoginToken\": no backend requests)")->excludes(token);
  app.add_option("--ws", o.wsUrl, "conversation server address (replaces the stand-in)")->envname("VESSA_WS_URL");
  app.add_option("--tts-url", o.ttsUrl, "speech service address (replaces the stand-in)")->envname("VESSA_TTS_URL");
  app.add_option("--backend", o.backendUrl, "backend base URL (replaces the stand-in)")->envname("VESSA_BACKEND_URL");
  app.add_option("--tts-app-id", o.ttsAppId, "speech account: app id")->envname("VESSA_TTS_APP_ID");
  app.add_option("--tts-api-key", o.ttsApiKey, "speech account: API key")->envname("VESSA_TTS_API_KEY");
  app.add_option("--tts-api-secret", o.ttsApiSecret, "speech account: API secret")->envname("VESSA_TTS_API_SECRET");
  app.add_option("--llm", o.llmUrl, "OpenAI-compatible chat-completions URL for the conversation stand-in")
      ->envname("VESSA_LLM_URL");
  app.add_option("--llm-model", o.llmModel, "model name sent to that endpoint")->envname("VESSA_LLM_MODEL");
  app.add_option("--llm-api-key", o.llmApiKey, "bearer token for that endpoint")->envname("VESSA_LLM_API_KEY");
  auto* wav = app.add_option("--wav", o.wavDir, "write the sound as WAV files into this folder");
  app.add_option("--audio", o.audio, "device (WAV files when no device opens), wav or silent")
      ->check(CLI::IsMember({"device", "wav", "silent"}))
      ->capture_default_str()
      ->excludes(wav);
  app.add_option("--data", o.dataDir, "writable data folder (default: " + DefaultDataDir() + ")");
  app.add_option("--bundles", o.bundlesDir, "bundle folder (default: the build's)");
  app.add_option("--trace", o.traceFile, "write the questions' stage times to this file at exit (Chrome trace JSON)");
  app.add_flag("--raw", o.raw, "print the envelopes as they are");
  app.add_flag("--log", o.log, "show the layer's log lines on stderr (default: only in <data>/vessa.log)");
  app.add_flag_callback("--quiet-log", [&o] { o.log = false; }, "hide the layer's log lines (the default)");
  app.add_flag("--muted", o.muted, "start with the assistant muted (/mute off unmutes)");
  app.add_flag("--review", o.review, "report the app as running in review mode");
  app.add_flag_callback("--chat-closed", [&o] { o.chatVisible = false; },
                        "start with the host's chat view closed (/chat on opens it)");

  auto* record = app.add_option("--record", o.recordPath, "write the session (host calls, service replies) to FILE");
  auto* replay = app.add_option("--replay", o.replayPath,
                                "play a recording back without services; prints the outbound envelopes")
                     ->excludes(record);
  app.add_option("--out", o.outPath, "with --replay: write the envelopes to FILE instead of stdout")->needs(replay);

  std::vector<const char*> argv;
  argv.push_back("vessa");
  for (const auto& a : args) argv.push_back(a.c_str());
  Parsed parsed;
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError& e) {
    std::ostringstream out, err;
    parsed.exitCode = app.exit(e, out, err);
    parsed.message = out.str() + err.str();
    return parsed;
  }
  if (!o.wavDir.empty()) o.audio = "wav";
  if (o.dataDir.empty()) o.dataDir = DefaultDataDir();
  if (o.wavDir.empty()) o.wavDir = (std::filesystem::path(o.dataDir) / "wav").string();
  parsed.options = std::move(o);
  return parsed;
}

}  // namespace runner
