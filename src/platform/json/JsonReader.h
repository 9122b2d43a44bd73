// Reads JSON text into records and the values they hold; the counterpart of JsonWriter.
//
// Rules: a member of the wrong JSON type is an error; a missing member keeps its default; unknown
// members are ignored. Null empties an optional and keeps the default of text, vectors, maps and
// records (where a null would have meant "no value"); null into a number or a bool is a wrong type.
// An integer accepts a JSON integer or a double with an integral value, and a number outside the
// target's range is an error; strings are never taken as numbers, nor numbers as text. Vectors and
// maps are replaced, never merged. A document that is itself null is an error unless the target is
// an optional.
//
// Documents come from outside, so parsing is bounded: at most kMaxDocumentBytes of text and
// kMaxDepth levels of nesting, strict JSON only (no comments, no trailing commas), and text that is
// not valid UTF-8 is rejected. Doubles are converted with correct rounding, so what JsonWriter
// wrote reads back exactly. Nothing throws: failures return false with a message naming the member,
// e.g. "questions[2].questionItemId: expected a string, got a number". On failure the target is left
// unchanged. Stateless; any thread.
#pragma once

#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <boost/json/monotonic_resource.hpp>
#include <boost/json/storage_ptr.hpp>
#include <boost/mp11/algorithm.hpp>

#include "platform/json/JsonConcepts.h"
#include "platform/json/JsonInteger.h"
#include "platform/json/JsonWriter.h"

namespace engine {

class JsonReader {
 public:
  static constexpr size_t kMaxDocumentBytes = 8 * 1024 * 1024;
  static constexpr size_t kMaxDepth = 64;

  // Parses one JSON document into `out`, with memory from out's own storage.
  static bool Parse(std::string_view text, boost::json::value& out, std::string* error);

  template <class T>
  static bool Read(std::string_view text, T& out, std::string* error);

  template <class T>
  static bool ReadValue(const boost::json::value& value, T& out, std::string* error);

 private:
  // A failure on its way out: the member path is built from the inside out.
  struct Failure {
    std::string path;
    std::string message;
  };

  template <class T>
  static bool ReadInto(const boost::json::value& value, T& out, Failure& failure);
  template <class T>
  static bool ReadRecord(const boost::json::value& value, T& out, Failure& failure);
  template <class T>
  static bool ReadInteger(const boost::json::value& value, T& out, Failure& failure);
  template <class T>
  static bool ReadFloating(const boost::json::value& value, T& out, Failure& failure);
  template <class T>
  static const char* Expected();
  template <class T>
  static bool Finish(const boost::json::value& value, T& out, std::string* error);

  static const boost::json::value* FindIgnoringCase(const boost::json::object& object, std::string_view name);
  static bool WrongType(const boost::json::value& value, const char* expected, Failure& failure);
  static bool OutOfRange(Failure& failure);
  static void Report(const Failure& failure, std::string* error);
  static void PrependMember(Failure& failure, std::string_view name);
  static void PrependIndex(Failure& failure, size_t index);
};

template <class T>
bool JsonReader::Read(std::string_view text, T& out, std::string* error) {
  // The document only lives while it is read, so it takes its memory from one arena.
  unsigned char buffer[4096];
  boost::json::monotonic_resource arena(buffer, sizeof buffer);
  const boost::json::storage_ptr storage(&arena);
  boost::json::value document(storage);
  if (!Parse(text, document, error)) return false;
  return Finish(document, out, error);
}

template <class T>
bool JsonReader::ReadValue(const boost::json::value& value, T& out, std::string* error) {
  return Finish(value, out, error);
}

template <class T>
bool JsonReader::Finish(const boost::json::value& value, T& out, std::string* error) {
  Failure failure;
  if (value.is_null() && !json_detail::Optional<T>) {
    WrongType(value, Expected<T>(), failure);
    Report(failure, error);
    return false;
  }
  try {
    T result = out;
    if (!ReadInto(value, result, failure)) {
      Report(failure, error);
      return false;
    }
    out = std::move(result);
    return true;
  } catch (const std::exception& e) {
    // Only allocation can throw here.
    if (error) *error = std::string("cannot hold the value: ") + e.what();
    return false;
  }
}

template <class T>
const char* JsonReader::Expected() {
  using namespace json_detail;
  if constexpr (Boolean<T>) {
    return "a boolean";
  } else if constexpr (Integer<T> || Enum<T>) {
    return "an integer";
  } else if constexpr (Floating<T>) {
    return "a number";
  } else if constexpr (Text<T>) {
    return "a string";
  } else if constexpr (Vector<T>) {
    return "an array";
  } else if constexpr (Optional<T>) {
    return Expected<typename T::value_type>();
  } else if constexpr (TextMap<T> || Record<T>) {
    return "an object";
  } else {
    return "a value";
  }
}

template <class T>
bool JsonReader::ReadInto(const boost::json::value& value, T& out, Failure& failure) {
  using namespace json_detail;
  if constexpr (Boolean<T>) {
    if (!value.is_bool()) return WrongType(value, Expected<T>(), failure);
    out = value.get_bool();
    return true;
  } else if constexpr (Integer<T>) {
    return ReadInteger(value, out, failure);
  } else if constexpr (Enum<T>) {
    std::underlying_type_t<T> raw{};
    if (!ReadInteger(value, raw, failure)) return false;
    out = static_cast<T>(raw);
    return true;
  } else if constexpr (Floating<T>) {
    return ReadFloating(value, out, failure);
  } else if constexpr (Text<T>) {
    if (value.is_null()) return true;
    if (!value.is_string()) return WrongType(value, Expected<T>(), failure);
    const boost::json::string& text = value.get_string();
    out.assign(text.data(), text.size());
    return true;
  } else if constexpr (Document<T>) {
    out = value;
    return true;
  } else if constexpr (Raw<T>) {
    out.text.clear();
    JsonWriter::AppendDocument(out.text, value);
    return true;
  } else if constexpr (Optional<T>) {
    if (value.is_null()) {
      out.reset();
      return true;
    }
    typename T::value_type item{};
    if (!ReadInto(value, item, failure)) return false;
    out = std::move(item);
    return true;
  } else if constexpr (Vector<T>) {
    if (value.is_null()) return true;
    if (!value.is_array()) return WrongType(value, Expected<T>(), failure);
    const boost::json::array& array = value.get_array();
    T items;
    items.reserve(array.size());
    for (size_t i = 0; i < array.size(); ++i) {
      typename T::value_type item{};
      if (!ReadInto(array[i], item, failure)) {
        PrependIndex(failure, i);
        return false;
      }
      items.push_back(std::move(item));
    }
    out = std::move(items);
    return true;
  } else if constexpr (TextMap<T>) {
    if (value.is_null()) return true;
    if (!value.is_object()) return WrongType(value, Expected<T>(), failure);
    T entries;
    for (const auto& member : value.get_object()) {
      typename T::mapped_type item{};
      if (!ReadInto(member.value(), item, failure)) {
        PrependMember(failure, member.key());
        return false;
      }
      entries.insert_or_assign(std::string(member.key()), std::move(item));
    }
    out = std::move(entries);
    return true;
  } else if constexpr (Record<T>) {
    return ReadRecord(value, out, failure);
  } else {
    static_assert(kUnsupported<T>, "JsonReader: this member type has no JSON form");
  }
}

template <class T>
bool JsonReader::ReadRecord(const boost::json::value& value, T& out, Failure& failure) {
  static_assert(json_detail::NamesAreValid<T>(),
                "JsonNames: a renamed field does not exist, or two members share a JSON name");
  if (value.is_null()) return true;
  if (!value.is_object()) return WrongType(value, Expected<T>(), failure);
  const boost::json::object& object = value.get_object();
  bool ok = true;
  boost::mp11::mp_for_each<json_detail::Members<T>>([&](auto descriptor) {
    using D = decltype(descriptor);
    if (!ok) return;
    constexpr std::string_view name = json_detail::NameOf<T>(D::name);
    const boost::json::value* member = nullptr;
    if constexpr (json_detail::CaseInsensitive<T>()) {
      member = FindIgnoringCase(object, name);
    } else {
      member = object.if_contains(name);
    }
    if (member == nullptr) return;
    if (!ReadInto(*member, out.*D::pointer, failure)) {
      PrependMember(failure, name);
      ok = false;
    }
  });
  return ok;
}

template <class T>
bool JsonReader::ReadInteger(const boost::json::value& value, T& out, Failure& failure) {
  switch (JsonInteger::Read(value, out, false)) {
    case JsonInteger::Outcome::Ok:
      return true;
    case JsonInteger::Outcome::Fractional:
      failure.message = "expected an integer, got a fractional number";
      return false;
    case JsonInteger::Outcome::OutOfRange:
      return OutOfRange(failure);
    case JsonInteger::Outcome::WrongType:
      break;
  }
  return WrongType(value, "an integer", failure);
}

template <class T>
bool JsonReader::ReadFloating(const boost::json::value& value, T& out, Failure& failure) {
  double d = 0;
  switch (value.kind()) {
    case boost::json::kind::int64: d = static_cast<double>(value.get_int64()); break;
    case boost::json::kind::uint64: d = static_cast<double>(value.get_uint64()); break;
    case boost::json::kind::double_: d = value.get_double(); break;
    default: return WrongType(value, "a number", failure);
  }
  if (std::isfinite(d) && std::abs(d) > static_cast<double>(std::numeric_limits<T>::max())) {
    return OutOfRange(failure);
  }
  out = static_cast<T>(d);
  return true;
}

}  // namespace engine
