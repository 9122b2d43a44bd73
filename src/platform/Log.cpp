#include "platform/Log.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/ResetList.h"

namespace engine {
namespace {

struct LogState {
  std::mutex mutex;
  Log::Sink sink;
  bool enabled = true;
  std::vector<std::string> secrets;
};

LogState& State() {
  static LogState state;
  return state;
}

const bool kRegistered = [] {
  ResetList::Add([] {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.enabled = true;
    s.secrets.clear();
  });
  return true;
}();

// Every occurrence of every secret is found in the original text first, and overlapping ones are
// hidden together, so a secret inside or across another leaves no fragment of either behind.
std::string RedactLocked(const LogState& s, std::string_view text) {
  if (s.secrets.empty()) return std::string(text);
  std::vector<std::pair<size_t, size_t>> spans;  // [begin, end) of each occurrence
  for (const auto& secret : s.secrets) {
    for (size_t pos = text.find(secret); pos != std::string_view::npos; pos = text.find(secret, pos + 1)) {
      spans.emplace_back(pos, pos + secret.size());
    }
  }
  if (spans.empty()) return std::string(text);
  std::sort(spans.begin(), spans.end());
  std::string out;
  size_t copied = 0;
  for (size_t i = 0; i < spans.size();) {
    const size_t begin = spans[i].first;
    size_t end = spans[i].second;
    for (++i; i < spans.size() && spans[i].first < end; ++i) end = std::max(end, spans[i].second);
    out.append(text.substr(copied, begin - copied));
    out += "***";
    copied = end;
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace

void Log::Write(LogLevel level, std::string_view text) {
  auto& s = State();
  Sink sink;
  std::string line;
  {
    std::lock_guard lock(s.mutex);
    if (!s.enabled) return;
    switch (level) {
      case LogLevel::Warning: line = "[warning] "; break;
      case LogLevel::Error: line = "[error] "; break;
      case LogLevel::Info: break;
    }
    line += RedactLocked(s, text);
    sink = s.sink;
  }
  if (sink) {
    sink(level, line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

void Log::SetSink(Sink sink) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  s.sink = std::move(sink);
}

void Log::SetEnabled(bool enabled) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  s.enabled = enabled;
}

bool Log::Enabled() {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  return s.enabled;
}

void Log::AddSecret(std::string_view secret) {
  if (secret.empty()) return;
  auto& s = State();
  std::lock_guard lock(s.mutex);
  for (const auto& known : s.secrets) {
    if (known == secret) return;
  }
  s.secrets.emplace_back(secret);
}

void Log::RemoveSecret(std::string_view secret) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  std::erase(s.secrets, std::string(secret));
}

void Log::ClearSecrets() {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  s.secrets.clear();
}

std::string Log::Redact(std::string_view text) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  return RedactLocked(s, text);
}

}  // namespace engine
