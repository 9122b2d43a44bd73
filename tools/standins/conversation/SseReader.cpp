#include "SseReader.h"

namespace standins {

std::vector<std::string> SseReader::Feed(std::string_view bytes) {
  std::vector<std::string> events;
  for (char c : bytes) {
    if (c == '\n') {
      std::string_view line(line_);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      Line(line, events);
      line_.clear();
    } else {
      line_.push_back(c);
    }
  }
  return events;
}

void SseReader::Line(std::string_view line, std::vector<std::string>& events) {
  if (line.empty()) {
    if (hasData_) events.push_back(std::move(data_));
    data_.clear();
    hasData_ = false;
    return;
  }
  if (line.substr(0, 5) != "data:") return;
  line.remove_prefix(5);
  if (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  if (hasData_) data_.push_back('\n');
  data_.append(line);
  hasData_ = true;
}

}  // namespace standins
