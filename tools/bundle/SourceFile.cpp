#include "SourceFile.h"

#include <boost/json.hpp>
#include <fstream>
#include <sstream>

#include "BuildError.h"

namespace bundle {

std::string SourceFile::Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw BuildError(path + ": cannot be read");
  in.seekg(0, std::ios::end);
  const auto size = in.tellg();
  if (size < 0 || static_cast<size_t>(size) > kMaxBytes) throw BuildError(path + ": too large for a source file");
  in.seekg(0);
  std::string text(static_cast<size_t>(size), '\0');
  if (!in.read(text.data(), size)) throw BuildError(path + ": cannot be read");
  return text;
}

boost::json::object SourceFile::ReadObject(const std::string& path) {
  const std::string text = Read(path);
  boost::system::error_code ec;
  boost::json::value value = boost::json::parse(text, ec);
  if (ec) throw BuildError(path + ": not JSON: " + ec.message());
  if (!value.is_object()) throw BuildError(path + ": not a JSON object");
  return std::move(value.get_object());
}

}  // namespace bundle
