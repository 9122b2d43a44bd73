// Dates in the RFC 1123 form of HTTP ("Wed, 10 Jul 2019 07:35:43 GMT"): always UTC, English day
// and month names and 29 characters, whatever the process locale. Stateless; any thread.
#pragma once

#include <chrono>
#include <string>

namespace engine {

class HttpDate {
 public:
  // Fractions of a second are dropped (rounded towards the past).
  static std::string Format(std::chrono::system_clock::time_point time);
};

}  // namespace engine
