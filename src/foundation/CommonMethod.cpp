#include "foundation/CommonMethod.h"

#include <chrono>
#include <cmath>
#include <vector>

#include "platform/Device.h"
#include "platform/Engine.h"
#include "platform/Node.h"
#include "platform/Utf8.h"

namespace Tool::Util {

using engine::Utf8;

const std::string CommonMethod::no_breaking_space = "\xC2\xA0";

bool CommonMethod::IsHaveNet() { return engine::Device::IsReachable(); }

std::string CommonMethod::GetTimeStamp() {
  using namespace std::chrono;
  const auto now = engine::Engine::Current() ? engine::Engine::Current()->clock().UtcNow() : system_clock::now();
  const auto ns = duration_cast<nanoseconds>(now.time_since_epoch()).count();
  long long ms = ns / 1000000;
  long long rest = ns % 1000000;
  if (rest < 0) {
    rest += 1000000;
    --ms;
  }
  if (rest > 500000 || (rest == 500000 && (ms % 2 != 0))) ++ms;
  return std::to_string(ms);
}

std::string CommonMethod::GetUUID() { return engine::Device::NewUuid(); }

int CommonMethod::DisplayWidth(std::string_view text) {
  int weight = 0;
  for (size_t pos = 0; pos < text.size();) {
    const char32_t c = Utf8::Next(text, pos);
    weight += (c > 0x7F || c == U'?') ? 2 : 1;
  }
  return weight;
}

bool CommonMethod::ReturnIsThanCharacter(std::string_view m_Path, int length) {
  return DisplayWidth(m_Path) > length;
}

namespace {

std::vector<std::string_view> Split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(sep, start);
    if (at == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

bool IsAsciiAlnum(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
}

// Line breaks, tabs and the other white space that is a control character.
bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029; }

// `forFile`: also without control characters, for a name on disk.
std::string CleanSegment(std::string_view segment, bool last, bool forFile = false) {
  std::vector<char32_t> kept;
  for (size_t pos = 0; pos < segment.size();) {
    const size_t start = pos;
    const char32_t c = Utf8::Next(segment, pos);
    if (c == Utf8::kReplacement && pos - start == 1 && static_cast<unsigned char>(segment[start]) >= 0x80) {
      continue;  // a malformed byte is no letter
    }
    const bool keep = IsAsciiAlnum(c) || (c >= 0x4E00 && c <= 0x9FA5) || Utf8::IsWhiteSpace(c) ||
                      (last && (c == U'_' || c == U'.'));
    if (keep && !(forFile && IsControl(c))) kept.push_back(c);
  }
  const size_t from = kept.size() > 30 ? kept.size() - 30 : 0;
  std::string out;
  for (size_t i = from; i < kept.size(); ++i) Utf8::Append(out, kept[i]);
  return out;
}

}  // namespace

std::string CommonMethod::GetFilePath(std::string_view url, int count) {
  const auto pieces = Split(url, '?');
  const std::string_view path = pieces.size() >= 2 ? pieces[pieces.size() - 2] : pieces[0];
  const auto segments = Split(path, '/');
  const long n = static_cast<long>(segments.size());
  if (count >= n) return std::string(path);
  if (count <= 0) return "";
  std::string out;
  for (long i = n - count; i < n; ++i) {
    const bool last = i == n - 1;
    out += CleanSegment(segments[static_cast<size_t>(i)], last);
    if (!last) out += "/";
  }
  return out;
}

std::string CommonMethod::GetSafeFilePath(std::string_view url, int count) {
  const std::string path = GetFilePath(url, count);
  const auto segments = Split(path, '/');
  std::string out;
  for (size_t i = 0; i < segments.size(); ++i) {
    const std::string clean = CleanSegment(segments[i], i + 1 == segments.size(), true);
    // A segment of only dots and white space ("", ".", "..", " ") names no file of its own, or one
    // outside the folder.
    bool named = false;
    for (size_t pos = 0; pos < clean.size() && !named;) {
      const char32_t c = Utf8::Next(clean, pos);
      named = c != U'.' && !Utf8::IsWhiteSpace(c);
    }
    if (!named) continue;
    if (!out.empty()) out += "/";
    out += clean;
  }
  return out;
}

void CommonMethod::SetParent(engine::Node* parent, engine::Node* child) {
  if (!child) return;
  child->SetParent(parent);
  child->localPosition = engine::Vec3::Zero();
  child->localRotation = engine::Quat::Identity();
  child->localScale = engine::Vec3::One();
}

std::string CommonMethod::SetNoSpaceContent(std::string_view content) {
  if (content.find(' ') == std::string_view::npos) return std::string(content);
  std::string out;
  out.reserve(content.size() + 8);
  for (char c : content) {
    if (c == ' ') {
      out += no_breaking_space;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string CommonMethod::CurrentDeviceModel() { return engine::Device::Model(); }

void CommonMethod::ReContentYPos(engine::Node* tran) {
  if (tran) tran->localPosition.y = 0;
}

}  // namespace Tool::Util
