// The text frames the speech service answers with: an audio frame carries code 0, message
// "success", the session id and data {audio: Base64 of 16-bit little-endian PCM, status: 1 for a
// piece with more to come or 2 for the last, ced: the bytes of the text synthesised so far}; an
// error frame carries a non-zero code, its message and the session id. Stateless; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace standins::speech {

class AnswerFrame {
 public:
  static constexpr int kMoreToCome = 1;
  static constexpr int kLast = 2;

  static std::string Audio(std::string_view sid, std::span<const int16_t> pcm, int status, size_t textBytes);
  static std::string Error(std::string_view sid, int code, std::string_view message);
};

}  // namespace standins::speech
