// A member that already holds JSON text, written into its record as it stands. For a value built by
// the writer itself (a record of one of several types), so it is not parsed back into a document
// only to be written out again. Reading keeps the member's JSON text.
#pragma once

#include <string>

namespace engine {

struct RawJson {
  std::string text = "null";
};

}  // namespace engine
