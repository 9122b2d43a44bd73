#include "platform/json/JsonWriter.h"

#include <charconv>
#include <cmath>

#include "platform/Utf8.h"

namespace engine {
namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// Bytes that can be copied as they are: printable ASCII other than the quote and the backslash.
// Bytes from 0x80 start a multi-byte sequence and are checked one sequence at a time.
constexpr bool IsPlainAscii(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

void AppendEscape(std::string& out, unsigned char c) {
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
  }
  const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
  out.append(escape, sizeof escape);
}

}  // namespace

void JsonWriter::AppendString(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  size_t copied = 0;  // start of the bytes not yet copied
  size_t pos = 0;
  while (pos < text.size()) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (IsPlainAscii(c)) {
      ++pos;
      continue;
    }
    if (c >= 0x80) {
      const size_t start = pos;
      const char32_t cp = Utf8::Next(text, pos);
      // A malformed byte reads as U+FFFD and advances by one; a real U+FFFD takes three bytes.
      if (cp != Utf8::kReplacement || pos - start != 1) continue;
      out.append(text.data() + copied, start - copied);
      out += kReplacementUtf8;
      copied = pos;
      continue;
    }
    out.append(text.data() + copied, pos - copied);
    AppendEscape(out, c);
    copied = ++pos;
  }
  out.append(text.data() + copied, text.size() - copied);
  out += '"';
}

void JsonWriter::AppendInteger(std::string& out, std::int64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void JsonWriter::AppendUnsigned(std::string& out, std::uint64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void JsonWriter::AppendDouble(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  const std::string_view digits(buffer, static_cast<size_t>(result.ptr - buffer));
  out += digits;
  // Keep a double recognisable as one: 1 is written 1.0.
  if (digits.find_first_of(".e") == std::string_view::npos) out += ".0";
}

void JsonWriter::AppendDocument(std::string& out, const boost::json::value& value) {
  // Written here rather than by boost::json::serialize, which writes infinities as the invalid
  // "Infinity" and leaves bytes that are not UTF-8 as they are.
  switch (value.kind()) {
    case boost::json::kind::null: out += "null"; return;
    case boost::json::kind::bool_: out += value.get_bool() ? "true" : "false"; return;
    case boost::json::kind::int64: AppendInteger(out, value.get_int64()); return;
    case boost::json::kind::uint64: AppendUnsigned(out, value.get_uint64()); return;
    case boost::json::kind::double_: AppendDouble(out, value.get_double()); return;
    case boost::json::kind::string: AppendString(out, value.get_string()); return;
    case boost::json::kind::array: {
      out += '[';
      bool first = true;
      for (const auto& item : value.get_array()) {
        if (!first) out += ',';
        first = false;
        AppendDocument(out, item);
      }
      out += ']';
      return;
    }
    case boost::json::kind::object: {
      out += '{';
      bool first = true;
      for (const auto& member : value.get_object()) {
        if (!first) out += ',';
        first = false;
        AppendString(out, member.key());
        out += ':';
        AppendDocument(out, member.value());
      }
      out += '}';
      return;
    }
  }
}

}  // namespace engine
