// The names a record uses in JSON. By default a record's JSON members are its field names, read with
// exact case. A record that needs other names, or case-insensitive reading, specialises JsonNames:
//
//   template <> struct engine::JsonNames<Profile> {
//     static constexpr bool caseInsensitive = true;
//     static constexpr engine::JsonName names[] = {{"userId", "UserId"}, {"userName", "UserName"}};
//   };
//
// Fields missing from `names` keep their own name. Both members of the specialisation are optional.
// Compile-time only; usable from any thread.
#pragma once

#include <string_view>

namespace engine {

struct JsonName {
  std::string_view field;
  std::string_view json;
};

template <class T>
struct JsonNames {};

namespace json_detail {

template <class T>
constexpr bool CaseInsensitive() {
  if constexpr (requires { JsonNames<T>::caseInsensitive; }) {
    return JsonNames<T>::caseInsensitive;
  } else {
    return false;
  }
}

// The JSON member name of the field called `field` in record T.
template <class T>
constexpr std::string_view NameOf(std::string_view field) {
  if constexpr (requires { JsonNames<T>::names; }) {
    for (const JsonName& entry : JsonNames<T>::names) {
      if (entry.field == field) return entry.json;
    }
  }
  return field;
}

constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// Member names are written without escaping, so they must not need any.
constexpr bool IsPlainName(std::string_view name) {
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || c == '"' || c == '\\') return false;
  }
  return !name.empty();
}

}  // namespace json_detail
}  // namespace engine
