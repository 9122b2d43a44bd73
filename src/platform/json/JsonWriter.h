// Writes records and the values they hold as compact JSON text, straight into a std::string with no
// document tree in between (a streamed answer re-sends its growing card once per chunk).
//
// A described record becomes an object with every member, base members first, in the order the
// BOOST_DESCRIBE_STRUCT lists them (list them in declaration order). An empty optional is null;
// integers are numbers, bool is true/false, vectors are arrays, maps from text are objects, enums
// are their integer value, boost::json::value passes through. Text is written as raw UTF-8; quotes,
// backslashes and control characters are escaped, and a byte that is not valid UTF-8 becomes U+FFFD
// so the output is always valid JSON. Stateless; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include <boost/mp11/algorithm.hpp>

#include "platform/json/JsonConcepts.h"

namespace engine {

class JsonWriter {
 public:
  template <class T>
  static std::string Write(const T& value) {
    std::string out;
    out.reserve(256);
    Append(out, value);
    return out;
  }

  template <class T>
  static void Append(std::string& out, const T& value);

  // A JSON string literal, quotes included.
  static void AppendString(std::string& out, std::string_view text);
  static void AppendInteger(std::string& out, std::int64_t value);
  static void AppendUnsigned(std::string& out, std::uint64_t value);
  // The shortest text that reads back as the same double; NaN and infinities, which JSON cannot
  // hold, are written as null.
  static void AppendDouble(std::string& out, double value);
  static void AppendDocument(std::string& out, const boost::json::value& value);

 private:
  template <class T>
  static void AppendRecord(std::string& out, const T& record);
};

template <class T>
void JsonWriter::Append(std::string& out, const T& value) {
  using namespace json_detail;
  if constexpr (Boolean<T>) {
    out += value ? "true" : "false";
  } else if constexpr (Integer<T>) {
    if constexpr (std::is_signed_v<T>) {
      AppendInteger(out, static_cast<std::int64_t>(value));
    } else {
      AppendUnsigned(out, static_cast<std::uint64_t>(value));
    }
  } else if constexpr (Enum<T>) {
    Append(out, static_cast<std::underlying_type_t<T>>(value));
  } else if constexpr (Floating<T>) {
    AppendDouble(out, static_cast<double>(value));
  } else if constexpr (Text<T>) {
    AppendString(out, value);
  } else if constexpr (Document<T>) {
    AppendDocument(out, value);
  } else if constexpr (Raw<T>) {
    out += value.text;
  } else if constexpr (Optional<T>) {
    if (value) {
      Append(out, *value);
    } else {
      out += "null";
    }
  } else if constexpr (Vector<T>) {
    out += '[';
    bool first = true;
    for (const auto& item : value) {
      if (!first) out += ',';
      first = false;
      Append(out, static_cast<const typename T::value_type&>(item));
    }
    out += ']';
  } else if constexpr (TextMap<T>) {
    out += '{';
    bool first = true;
    for (const auto& [key, item] : value) {
      if (!first) out += ',';
      first = false;
      AppendString(out, key);
      out += ':';
      Append(out, item);
    }
    out += '}';
  } else if constexpr (Record<T>) {
    AppendRecord(out, value);
  } else {
    static_assert(kUnsupported<T>, "JsonWriter: this member type has no JSON form");
  }
}

template <class T>
void JsonWriter::AppendRecord(std::string& out, const T& record) {
  static_assert(json_detail::NamesAreValid<T>(),
                "JsonNames: a renamed field does not exist, or two members share a JSON name");
  out += '{';
  bool first = true;
  boost::mp11::mp_for_each<json_detail::Members<T>>([&](auto descriptor) {
    using D = decltype(descriptor);
    constexpr std::string_view name = json_detail::NameOf<T>(D::name);
    if (!first) out += ',';
    first = false;
    out += '"';
    out += name;
    out += "\":";
    Append(out, record.*D::pointer);
  });
  out += '}';
}

}  // namespace engine
