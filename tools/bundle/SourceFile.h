// Reads a source file of the asset build: whole bytes, or a JSON document that must be an object.
// Throws BuildError naming the file (cannot be read, not JSON, not an object).
#pragma once

#include <boost/json/object.hpp>
#include <string>

namespace bundle {

class SourceFile {
 public:
  // Sources are small; a larger file is refused rather than read.
  static constexpr size_t kMaxBytes = 64u << 20;

  static std::string Read(const std::string& path);
  static boost::json::object ReadObject(const std::string& path);
};

}  // namespace bundle
