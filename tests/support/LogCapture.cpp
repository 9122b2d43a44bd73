#include "support/LogCapture.h"

#include "platform/Log.h"

namespace test {

LogCapture::LogCapture() {
  engine::Log::SetSink([this](engine::LogLevel, const std::string& line) { lines_.push_back(line); });
}

LogCapture::~LogCapture() { engine::Log::SetSink({}); }

size_t LogCapture::Count(std::string_view text) const {
  size_t n = 0;
  for (const auto& line : lines_) n += line.find(text) != std::string::npos ? 1 : 0;
  return n;
}

}  // namespace test
