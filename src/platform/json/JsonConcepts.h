// The kinds of C++ types the record mapper maps, as concepts shared by JsonWriter and JsonReader,
// and the member list of a described record (base members first). Compile-time only.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <boost/describe/members.hpp>
#include <boost/describe/modifiers.hpp>
#include <boost/json/value.hpp>
#include <boost/mp11/algorithm.hpp>
#include <boost/mp11/list.hpp>

#include "platform/json/JsonNames.h"
#include "platform/json/RawJson.h"

namespace engine::json_detail {

template <class T>
struct IsOptionalType : std::false_type {};
template <class T>
struct IsOptionalType<std::optional<T>> : std::true_type {};

template <class T>
struct IsVectorType : std::false_type {};
template <class T, class A>
struct IsVectorType<std::vector<T, A>> : std::true_type {};

template <class T>
struct IsTextMapType : std::false_type {};
template <class V, class C, class A>
struct IsTextMapType<std::map<std::string, V, C, A>> : std::true_type {};

template <class T>
concept Optional = IsOptionalType<T>::value;
template <class T>
concept Vector = IsVectorType<T>::value;
// A map from text to any mapped type, written as a JSON object.
template <class T>
concept TextMap = IsTextMapType<T>::value;
template <class T>
concept Text = std::is_same_v<T, std::string>;
template <class T>
concept Boolean = std::is_same_v<T, bool>;
// Character types are left out on purpose: a char member is more likely a mistake than a number.
template <class T>
concept Integer = std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
                  !std::is_same_v<T, char8_t> && !std::is_same_v<T, char16_t> &&
                  !std::is_same_v<T, char32_t> && !std::is_same_v<T, wchar_t>;
template <class T>
concept Floating = std::is_floating_point_v<T>;
template <class T>
concept Enum = std::is_enum_v<T>;
template <class T>
concept Document = std::is_same_v<T, boost::json::value>;
template <class T>
concept Raw = std::is_same_v<T, RawJson>;
template <class T>
concept Record = std::is_class_v<T> && boost::describe::has_describe_members<T>::value;

template <class T>
inline constexpr bool kUnsupported = false;

// Every data member of every access, inherited ones first, hidden base members left out.
template <Record T>
using Members = boost::mp11::mp_rename<
    boost::describe::describe_members<T, boost::describe::mod_any_access | boost::describe::mod_inherited>,
    boost::mp11::mp_list>;

template <class... D>
constexpr std::array<std::string_view, sizeof...(D)> FieldNames(boost::mp11::mp_list<D...>) {
  return {std::string_view(D::name)...};
}

// True when the record's name table only renames fields it has, and its JSON names are distinct
// (ignoring case when it reads without regard to case) and need no escaping.
template <Record T>
constexpr bool NamesAreValid() {
  constexpr auto fields = FieldNames(Members<T>{});
  if constexpr (requires { JsonNames<T>::names; }) {
    for (const JsonName& entry : JsonNames<T>::names) {
      bool known = false;
      for (std::string_view field : fields) known = known || field == entry.field;
      if (!known) return false;
    }
  }
  for (size_t i = 0; i < fields.size(); ++i) {
    const std::string_view a = NameOf<T>(fields[i]);
    if (!IsPlainName(a)) return false;
    for (size_t j = i + 1; j < fields.size(); ++j) {
      const std::string_view b = NameOf<T>(fields[j]);
      if (a == b || (CaseInsensitive<T>() && EqualsIgnoringAsciiCase(a, b))) return false;
    }
  }
  return true;
}

}  // namespace engine::json_detail
