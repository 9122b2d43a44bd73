// The one way the bundle tool reports a fault in its sources: the message names the file and what
// is wrong with it; the tool prints it and fails the build.
#pragma once

#include <stdexcept>
#include <string>

namespace bundle {

class BuildError : public std::runtime_error {
 public:
  explicit BuildError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace bundle
