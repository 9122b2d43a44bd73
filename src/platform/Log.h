// The run-wide log: plain text lines to one sink (stderr unless the host sets one), a switch that
// silences it, redaction of registered secrets, and a bound on a line's length. Called on the main thread; the I/O thread posts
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

  // A line carries at most this many bytes of its text (after redaction), cut at a UTF-8 character
  // boundary and followed by "… (N more bytes)", N counting what was left out. A whole 40 MB
  // envelope in one line would flood a host's log, which bounds its own lines in the same way.
  static constexpr size_t kMaxPayloadBytes = 4096;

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

  // Every occurrence of a registered secret is replaced by "***" before a line leaves the log (and
  // before it is cut, so a secret across the cut leaves no fragment either).
  static void AddSecret(std::string_view secret);
  static void RemoveSecret(std::string_view secret);
  static void ClearSecrets();
  static std::string Redact(std::string_view text);
};

}  // namespace engine
