// Writes a session recording as it happens: one JSON object a line, flushed as written, so a run
// that ends abruptly leaves every line up to then. Each line is complete before it is written.
#pragma once

#include <cstdio>
#include <string>

#include "RecordedEvent.h"

namespace runner {

class Recording {
 public:
  static constexpr int kVersion = 1;

  explicit Recording(std::string path) : path_(std::move(path)) {}
  ~Recording();
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

  // Starts the file afresh with its start line; false with the reason in `error`.
  bool Begin(uint64_t seed, double clockStartUtc, std::string& error);
  void Write(const RecordedEvent& event);
  // Writes the end line and closes the file.
  void End(double t);

  // The line for one event, without its newline.
  static std::string Line(const RecordedEvent& event);
  // Whether `bytes` is valid UTF-8 (text a JSON string holds as it is).
  static bool IsUtf8(const std::string& bytes);
  static std::string Base64(const std::string& bytes);
  // False when `text` is not base64 (padded, standard alphabet).
  static bool FromBase64(const std::string& text, std::string& bytes);

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
};

}  // namespace runner
