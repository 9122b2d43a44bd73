// Reads a session recording and checks it whole before anything is replayed: every line a JSON
// object of a known kind with the members that kind needs, times that never go back, a start line
// first and an end line last. A damaged recording gives one error naming its line.
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "RecordedEvent.h"

namespace runner {

class RecordingReader {
 public:
  struct Result {
    bool ok = false;
    std::string error;  // "line N: ..." when not ok
    RecordedEvent start;
    std::vector<RecordedEvent> events;  // after the start line, the end line included
  };

  static Result Read(std::istream& in);
  // One line on its own; false with the reason in `error`.
  static bool ParseLine(const std::string& line, RecordedEvent& event, std::string& error);
};

}  // namespace runner
