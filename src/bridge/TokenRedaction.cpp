#include "bridge/TokenRedaction.h"

#include <algorithm>
#include <cctype>

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include "platform/json/JsonReader.h"

namespace {

constexpr std::string_view kKey = "usertoken";
// JSON texts inside string values are followed this many levels deep; deeper ones are masked
// literally.
constexpr int kMaxNesting = 8;

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool EqualsKey(std::string_view name) {
  return name.size() == kKey.size() &&
         std::equal(name.begin(), name.end(), kKey.begin(), [](char a, char b) { return Lower(a) == b; });
}

// A member name can only decode to the key if the raw text holds the key's letters or an escape
// "\u", at whatever depth of escaping: each level writes a backslash as "\\" or "\u005c", and both
// keep a "\u" or the letters in view. Texts without either are passed on untouched, unparsed.
bool MayHoldToken(std::string_view text) {
  if (text.find("\\u") != std::string_view::npos) return true;
  const auto found = std::search(text.begin(), text.end(), kKey.begin(), kKey.end(),
                                 [](char a, char b) { return Lower(a) == b; });
  return found != text.end();
}

bool RedactValue(boost::json::value& value, int depth);

// A string value that holds a JSON text of its own, such as an envelope's payload.
bool RedactString(boost::json::value& value, int depth) {
  const boost::json::string& text = value.get_string();
  const std::string_view view(text.data(), text.size());
  if (!MayHoldToken(view)) return false;
  boost::json::value inner;
  if (depth < kMaxNesting && engine::JsonReader::Parse(view, inner, nullptr)) {
    if (!RedactValue(inner, depth + 1)) return false;
    value = boost::json::serialize(inner);
    return true;
  }
  std::string masked = TokenRedaction::MaskLiteral(view);
  if (masked == view) return false;
  value = masked;
  return true;
}

bool RedactValue(boost::json::value& value, int depth) {
  bool changed = false;
  if (auto* object = value.if_object()) {
    for (auto& member : *object) {
      if (EqualsKey(member.key())) {
        if (!member.value().is_null()) {
          member.value() = "***";
          changed = true;
        }
      } else {
        changed = RedactValue(member.value(), depth) || changed;
      }
    }
  } else if (auto* array = value.if_array()) {
    for (auto& element : *array) changed = RedactValue(element, depth) || changed;
  } else if (value.is_string()) {
    changed = RedactString(value, depth);
  }
  return changed;
}

}  // namespace

std::string TokenRedaction::Redact(std::string_view text) {
  if (!MayHoldToken(text)) return std::string(text);
  boost::json::value document;
  if (!engine::JsonReader::Parse(text, document, nullptr)) return MaskLiteral(text);
  if (!RedactValue(document, 0)) return std::string(text);
  return boost::json::serialize(document);
}

std::string TokenRedaction::MaskLiteral(std::string_view text) {
  std::string out(text);
  size_t pos = 0;
  while (pos + kKey.size() <= out.size()) {
    size_t i = 0;
    while (i < kKey.size() && Lower(out[pos + i]) == kKey[i]) ++i;
    if (i < kKey.size()) {
      ++pos;
      continue;
    }
    size_t p = pos + kKey.size();
    // The key's closing quote, escaped or not, then the colon.
    while (p < out.size() && (out[p] == '\\' || out[p] == '"')) ++p;
    while (p < out.size() && std::isspace(static_cast<unsigned char>(out[p]))) ++p;
    if (p >= out.size() || out[p] != ':') {
      pos += kKey.size();
      continue;
    }
    ++p;
    while (p < out.size() && std::isspace(static_cast<unsigned char>(out[p]))) ++p;
    size_t start, end;
    if (out.compare(p, 2, "\\\"") == 0) {
      start = p + 2;
      end = out.find("\\\"", start);
    } else if (p < out.size() && out[p] == '"') {
      start = p + 1;
      end = start;
      while (end < out.size() && out[end] != '"') end += out[end] == '\\' ? 2 : 1;
      if (end > out.size()) end = out.size();
    } else {
      start = p;
      end = out.find_first_of(",}", start);
    }
    if (end == std::string::npos) end = out.size();
    if (out.compare(start, end - start, "null") != 0) out.replace(start, end - start, "***");
    pos = start + 3;
  }
  return out;
}
