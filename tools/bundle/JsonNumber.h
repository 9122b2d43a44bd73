// A float as the shortest decimal that reads back as the same float, so prefab text stays short
// and readable ("0.1", not "0.10000000149011612") and the decoder gets the exact float back.
#pragma once

#include <boost/json/value.hpp>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace bundle {

inline boost::json::value JsonNumber(float value) {
  // Whole numbers are written as integers ("1", not "1E0").
  if (value == static_cast<float>(static_cast<int32_t>(value)) && value > -1e9f && value < 1e9f) {
    return boost::json::value(static_cast<int64_t>(value));
  }
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text - 1, value).ptr;
  *end = '\0';
  return boost::json::value(std::strtod(text, nullptr));
}

}  // namespace bundle
