#include "Recording.h"

#include <boost/json.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace runner {
namespace json = boost::json;
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Seconds to the microsecond, finer than any frame, written plainly ("1.234567", not "1.234567E0").
std::string Seconds(double t) {
  char text[48];
  std::snprintf(text, sizeof text, "%.6f", t);
  return text;
}

const char* CallName(RecordedEvent::Call call) {
  return call == RecordedEvent::Call::Paused ? "paused" : "reachable";
}

}  // namespace

Recording::~Recording() {
  if (file_) std::fclose(file_);
}

bool Recording::Begin(uint64_t seed, double clockStartUtc, std::string& error) {
  if (file_) std::fclose(file_);
  file_ = std::fopen(path_.c_str(), "w");
  if (!file_) {
    error = "cannot write the recording " + path_ + ": " + std::strerror(errno);
    return false;
  }
  RecordedEvent start;
  start.kind = RecordedEvent::Kind::Start;
  start.seed = seed;
  start.clockStartUtc = clockStartUtc;
  Write(start);
  return true;
}

void Recording::Write(const RecordedEvent& event) {
  if (!file_) return;
  const std::string line = Line(event) + "\n";
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fflush(file_);
}

void Recording::End(double t) {
  if (!file_) return;
  RecordedEvent end;
  end.kind = RecordedEvent::Kind::End;
  end.t = t;
  Write(end);
  std::fclose(file_);
  file_ = nullptr;
}

std::string Recording::Line(const RecordedEvent& e) {
  json::object o;
  std::string head = "{\"t\":" + Seconds(e.t);
  using Kind = RecordedEvent::Kind;
  switch (e.kind) {
    case Kind::Start:
      // The seed is a decimal string: every 64-bit seed survives readers that hold numbers as doubles.
      return head + ",\"kind\":\"start\",\"version\":" + std::to_string(kVersion) + ",\"seed\":\"" +
             std::to_string(e.seed) + "\",\"clock_start_utc\":" + Seconds(e.clockStartUtc) + "}";
    case Kind::Frame: o["kind"] = "frame"; break;
    case Kind::End: o["kind"] = "end"; break;
    case Kind::Inbound:
      o["kind"] = "inbound";
      if (e.call == RecordedEvent::Call::Envelope) {
        o["envelope"] = e.envelope;
      } else {
        o[CallName(e.call)] = e.on;
      }
      break;
    case Kind::Network:
      o["kind"] = e.source;
      o["conn"] = e.connection;
      o["type"] = e.type;
      o["event"] = e.event;
      if (!e.data.empty()) {
        if (e.event != "binary" && IsUtf8(e.data)) {
          o["data"] = e.data;
        } else {
          o["data64"] = Base64(e.data);
        }
      }
      if (e.code != 0) o["code"] = e.code;
      if (!e.detail.empty()) o["detail"] = IsUtf8(e.detail) ? e.detail : std::string("(not UTF-8)");
      break;
  }
  // The time first, then the members in the order set.
  return head + "," + json::serialize(o).substr(1);
}

bool Recording::IsUtf8(const std::string& bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    size_t extra = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= bytes.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const auto d = static_cast<unsigned char>(bytes[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

std::string Recording::Base64(const std::string& bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

bool Recording::FromBase64(const std::string& text, std::string& bytes) {
  bytes.clear();
  if (text.size() % 4 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 4) {
    uint32_t n = 0;
    int padding = 0;
    for (size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      uint32_t v = 0;
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        ++padding;
      } else if (const char* p = std::strchr(kAlphabet, c); p && c != '\0' && padding == 0) {
        v = static_cast<uint32_t>(p - kAlphabet);
      } else {
        return false;
      }
      n = (n << 6) | v;
    }
    bytes += static_cast<char>((n >> 16) & 0xFF);
    if (padding < 2) bytes += static_cast<char>((n >> 8) & 0xFF);
    if (padding < 1) bytes += static_cast<char>(n & 0xFF);
  }
  return true;
}

}  // namespace runner
