#include "bridge/TokenRedaction.h"

#include <algorithm>
#include <cctype>

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include "platform/json/JsonReader.h"

namespace {

using Keys = std::span<const std::string_view>;

constexpr std::string_view kTokenKeys[] = {"usertoken"};
// JSON texts inside string values are followed this many levels deep; deeper ones are masked
// literally.
constexpr int kMaxNesting = 8;

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool EqualsKey(std::string_view name, Keys keys) {
  return std::any_of(keys.begin(), keys.end(), [name](std::string_view key) {
    return name.size() == key.size() &&
           std::equal(name.begin(), name.end(), key.begin(), [](char a, char b) { return Lower(a) == b; });
  });
}

// A member name can only decode to a key if the raw text holds the key's letters or an escape
// "\u", at whatever depth of escaping: each level writes a backslash as "\\" or "\u005c", and both
// keep a "\u" or the letters in view. Texts without either are passed on untouched, unparsed.
bool MayHoldKey(std::string_view text, Keys keys) {
  if (text.find("\\u") != std::string_view::npos) return true;
  return std::any_of(keys.begin(), keys.end(), [text](std::string_view key) {
    return std::search(text.begin(), text.end(), key.begin(), key.end(),
                       [](char a, char b) { return Lower(a) == b; }) != text.end();
  });
}

bool RedactValue(boost::json::value& value, int depth, Keys keys);

// A string value that holds a JSON text of its own, such as an envelope's payload.
bool RedactString(boost::json::value& value, int depth, Keys keys) {
  const boost::json::string& text = value.get_string();
  const std::string_view view(text.data(), text.size());
  if (!MayHoldKey(view, keys)) return false;
  boost::json::value inner;
  if (depth < kMaxNesting && engine::JsonReader::Parse(view, inner, nullptr)) {
    if (!RedactValue(inner, depth + 1, keys)) return false;
    value = boost::json::serialize(inner);
    return true;
  }
  std::string masked = TokenRedaction::MaskLiteral(view, keys);
  if (masked == view) return false;
  value = masked;
  return true;
}

bool RedactValue(boost::json::value& value, int depth, Keys keys) {
  bool changed = false;
  if (auto* object = value.if_object()) {
    for (auto& member : *object) {
      if (EqualsKey(member.key(), keys)) {
        if (!member.value().is_null()) {
          member.value() = "***";
          changed = true;
        }
      } else {
        changed = RedactValue(member.value(), depth, keys) || changed;
      }
    }
  } else if (auto* array = value.if_array()) {
    for (auto& element : *array) changed = RedactValue(element, depth, keys) || changed;
  } else if (value.is_string()) {
    changed = RedactString(value, depth, keys);
  }
  return changed;
}

// Where the key that starts at `pos` ends, or npos when none of the keys starts there.
size_t KeyAt(const std::string& out, size_t pos, Keys keys) {
  for (std::string_view key : keys) {
    if (pos + key.size() > out.size()) continue;
    size_t i = 0;
    while (i < key.size() && Lower(out[pos + i]) == key[i]) ++i;
    if (i == key.size()) return pos + key.size();
  }
  return std::string::npos;
}

}  // namespace

std::string TokenRedaction::Redact(std::string_view text) { return Redact(text, kTokenKeys); }

std::string TokenRedaction::Redact(std::string_view text, Keys keys) {
  if (!MayHoldKey(text, keys)) return std::string(text);
  boost::json::value document;
  if (!engine::JsonReader::Parse(text, document, nullptr)) return MaskLiteral(text, keys);
  if (!RedactValue(document, 0, keys)) return std::string(text);
  return boost::json::serialize(document);
}

std::string TokenRedaction::MaskLiteral(std::string_view text) { return MaskLiteral(text, kTokenKeys); }

std::string TokenRedaction::MaskLiteral(std::string_view text, Keys keys) {
  std::string out(text);
  size_t pos = 0;
  while (pos < out.size()) {
    const size_t keyEnd = KeyAt(out, pos, keys);
    if (keyEnd == std::string::npos) {
      ++pos;
      continue;
    }
    size_t p = keyEnd;
    // The key's closing quote, escaped or not, then the colon.
    while (p < out.size() && (out[p] == '\\' || out[p] == '"')) ++p;
    while (p < out.size() && std::isspace(static_cast<unsigned char>(out[p]))) ++p;
    if (p >= out.size() || out[p] != ':') {
      pos = keyEnd;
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
