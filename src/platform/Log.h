// The run-wide log: plain text lines to one sink (stderr unless the host sets one), a switch that
// silences it, and redaction of registered secrets. Called on the main thread; the I/O thread posts
// to the main-thread queue instead of logging, so a host's sink only ever runs on its own thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class LogLevel { Info, Warning, Error };

class Log {
 public:
  using Sink = std::function<void(LogLevel level, const std::string& line)>;

  static void Info(std::string_view text) { Write(LogLevel::Info, text); }
  static void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
  static void Error(std::string_view text) { Write(LogLevel::Error, text); }
  // Warnings and errors are marked with a "[warning] " or "[error] " prefix on their line.
  static void Write(LogLevel level, std::string_view text);

  // An empty sink writes to stderr.
  static void SetSink(Sink sink);
  // Off stays off until turned on again (a new runtime turns it back on).
  static void SetEnabled(bool enabled);
  static bool Enabled();

  // Every occurrence of a registered secret is replaced by "***" before a line leaves the log.
  static void AddSecret(std::string_view secret);
  static void RemoveSecret(std::string_view secret);
  static void ClearSecrets();
  static std::string Redact(std::string_view text);
};

}  // namespace engine
