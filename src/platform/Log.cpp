#include "platform/Log.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <mutex>
#include <string>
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
// hidden together, so a secret inside or across another leaves no fragment of either behind. The
// result is built only up to `maxBytes` (cut at a character boundary); `fullSize` gets the size the
// whole redacted text would have, so a bounded line never copies a huge text whole.
std::string RedactLocked(const LogState& s, std::string_view text, size_t maxBytes, size_t& fullSize) {
  std::vector<std::pair<size_t, size_t>> spans;  // [begin, end) of each occurrence
  for (const auto& secret : s.secrets) {
    for (size_t pos = text.find(secret); pos != std::string_view::npos; pos = text.find(secret, pos + 1)) {
      spans.emplace_back(pos, pos + secret.size());
    }
  }
  std::sort(spans.begin(), spans.end());
  static constexpr std::string_view kMask = "***";
  std::string out;
  out.reserve(std::min(text.size(), maxBytes));
  fullSize = 0;
  bool full = false;  // nothing more fits in `out`
  // Appends a plain piece of the text, cutting it where `out` would pass `maxBytes`: not inside a
  // character (at most three continuation bytes are given back, so bytes that are not UTF-8 still
  // cut near the bound).
  auto plain = [&](std::string_view piece) {
    fullSize += piece.size();
    if (full) return;
    if (out.size() + piece.size() <= maxBytes) {
      out.append(piece);
      return;
    }
    size_t keep = maxBytes - out.size();
    for (int back = 0; back < 3 && keep > 0 && (static_cast<unsigned char>(piece[keep]) & 0xC0) == 0x80; ++back) {
      --keep;
    }
    out.append(piece.substr(0, keep));
    full = true;
  };
  size_t copied = 0;
  for (size_t i = 0; i < spans.size();) {
    const size_t begin = spans[i].first;
    size_t end = spans[i].second;
    for (++i; i < spans.size() && spans[i].first < end; ++i) end = std::max(end, spans[i].second);
    plain(text.substr(copied, begin - copied));
    fullSize += kMask.size();
    if (!full && out.size() + kMask.size() <= maxBytes) {
      out.append(kMask);
    } else {
      full = true;
    }
    copied = end;
  }
  plain(text.substr(copied));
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
    size_t fullSize = 0;
    const std::string payload = RedactLocked(s, text, Log::kMaxPayloadBytes, fullSize);
    line += payload;
    if (fullSize > payload.size()) line += "… (" + std::to_string(fullSize - payload.size()) + " more bytes)";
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
  size_t fullSize = 0;
  return RedactLocked(s, text, std::numeric_limits<size_t>::max(), fullSize);
}

}  // namespace engine
