// Reads one JSON value as an integer of a given type, range-checked before any conversion, so no
// input is undefined behaviour. Accepted: a JSON integer, a double with an integral value, and, when
// the caller's rule takes text, a string holding a decimal integer: an optional "+" or "-" and one or
// more ASCII digits, nothing else (no white space, no fraction, no exponent). Everything else is
// refused with the reason. Stateless; any thread.
#pragma once

#include <charconv>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include <boost/json/value.hpp>

namespace engine {

class JsonInteger {
 public:
  enum class Outcome {
    Ok,
    WrongType,   // not a number (nor a decimal text where text is taken)
    Fractional,  // a number that is not integral (or not finite)
    OutOfRange,  // an integer the target type cannot hold
  };

  // On anything but Ok, `out` is unchanged.
  template <std::integral T>
  static Outcome Read(const boost::json::value& value, T& out, bool acceptText);

  // The value, or nullopt for every refusal.
  template <std::integral T>
  static std::optional<T> Read(const boost::json::value& value, bool acceptText) {
    T n{};
    if (Read(value, n, acceptText) != Outcome::Ok) return std::nullopt;
    return n;
  }

 private:
  template <std::integral T, class N>
  static Outcome Narrow(N n, T& out) {
    if (!std::in_range<T>(n)) return Outcome::OutOfRange;
    out = static_cast<T>(n);
    return Outcome::Ok;
  }
  template <std::integral T>
  static Outcome FromDouble(double d, T& out);
  template <std::integral T>
  static Outcome FromText(std::string_view text, T& out);
};

template <std::integral T>
JsonInteger::Outcome JsonInteger::Read(const boost::json::value& value, T& out, bool acceptText) {
  switch (value.kind()) {
    case boost::json::kind::int64:
      return Narrow(value.get_int64(), out);
    case boost::json::kind::uint64:
      return Narrow(value.get_uint64(), out);
    case boost::json::kind::double_:
      return FromDouble(value.get_double(), out);
    case boost::json::kind::string:
      if (!acceptText) return Outcome::WrongType;
      return FromText(std::string_view(value.get_string()), out);
    default:
      return Outcome::WrongType;
  }
}

template <std::integral T>
JsonInteger::Outcome JsonInteger::FromDouble(double d, T& out) {
  if (!std::isfinite(d) || std::trunc(d) != d) return Outcome::Fractional;
  // Convert only inside the range of a 64-bit type; converting outside it is undefined.
  if (d >= -0x1p63 && d < 0x1p63) return Narrow(static_cast<std::int64_t>(d), out);
  if (d >= 0 && d < 0x1p64) return Narrow(static_cast<std::uint64_t>(d), out);
  return Outcome::OutOfRange;
}

template <std::integral T>
JsonInteger::Outcome JsonInteger::FromText(std::string_view text, T& out) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return Outcome::WrongType;
  for (const char c : text) {
    if (c < '0' || c > '9') return Outcome::WrongType;
  }
  // The magnitude in the widest unsigned type, then the sign; digits beyond it are out of range.
  std::uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (ec != std::errc() || end != text.data() + text.size()) return Outcome::OutOfRange;
  if (!negative) return Narrow(magnitude, out);
  if (magnitude == 0) return Narrow(0, out);
  if (magnitude - 1 > static_cast<std::uint64_t>(INT64_MAX)) return Outcome::OutOfRange;
  // -(magnitude - 1) - 1 stays inside int64 even for its minimum.
  return Narrow(-static_cast<std::int64_t>(magnitude - 1) - 1, out);
}

}  // namespace engine
