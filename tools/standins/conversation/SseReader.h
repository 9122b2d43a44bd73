// Reads a server-sent event stream as it arrives, in pieces of any size: collects the "data:" lines
// of each event and gives the event's data once its blank line has come. Other fields ("event:",
// "id:", comments) are skipped. One stream per reader; not thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace standins {

class SseReader {
 public:
  // The data of every event completed by these bytes, in order.
  std::vector<std::string> Feed(std::string_view bytes);
  // Bytes held for a line or an event not yet complete.
  size_t buffered() const { return line_.size() + data_.size(); }

 private:
  void Line(std::string_view line, std::vector<std::string>& events);

  std::string line_;
  std::string data_;
  bool hasData_ = false;
};

}  // namespace standins
