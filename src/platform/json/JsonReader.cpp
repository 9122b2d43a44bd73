#include "platform/json/JsonReader.h"

#include <boost/json/parser.hpp>

namespace engine {
namespace {

const char* KindName(const boost::json::value& value) {
  switch (value.kind()) {
    case boost::json::kind::null: return "null";
    case boost::json::kind::bool_: return "a boolean";
    case boost::json::kind::int64:
    case boost::json::kind::uint64:
    case boost::json::kind::double_: return "a number";
    case boost::json::kind::string: return "a string";
    case boost::json::kind::array: return "an array";
    case boost::json::kind::object: return "an object";
  }
  return "a value";
}

}  // namespace

bool JsonReader::Parse(std::string_view text, boost::json::value& out, std::string* error) {
  if (text.size() > kMaxDocumentBytes) {
    if (error) {
      *error = "the document has " + std::to_string(text.size()) + " bytes, more than the " +
               std::to_string(kMaxDocumentBytes) + " allowed";
    }
    return false;
  }
  boost::json::parse_options options;
  options.max_depth = kMaxDepth;
  options.allow_comments = false;
  options.allow_trailing_commas = false;
  options.allow_invalid_utf8 = false;
  boost::json::parser parser(boost::json::storage_ptr(), options);
  parser.reset(out.storage());
  boost::system::error_code ec;
  const size_t used = parser.write(text.data(), text.size(), ec);
  if (ec) {
    if (error) *error = "invalid JSON at byte " + std::to_string(used) + ": " + ec.message();
    return false;
  }
  out = parser.release();
  return true;
}

const boost::json::value* JsonReader::FindIgnoringCase(const boost::json::object& object, std::string_view name) {
  // The last matching member wins, as it does for repeated members of exact case.
  const boost::json::value* found = nullptr;
  for (const auto& member : object) {
    if (json_detail::EqualsIgnoringAsciiCase(member.key(), name)) found = &member.value();
  }
  return found;
}

bool JsonReader::WrongType(const boost::json::value& value, const char* expected, Failure& failure) {
  failure.message = std::string("expected ") + expected + ", got " + KindName(value);
  return false;
}

bool JsonReader::OutOfRange(Failure& failure) {
  failure.message = "number out of range for the member";
  return false;
}

void JsonReader::PrependMember(Failure& failure, std::string_view name) {
  failure.path.insert(0, name);
  failure.path.insert(0, 1, '.');
}

void JsonReader::PrependIndex(Failure& failure, size_t index) {
  failure.path.insert(0, "[" + std::to_string(index) + "]");
}

void JsonReader::Report(const Failure& failure, std::string* error) {
  if (!error) return;
  if (failure.path.empty()) {
    *error = failure.message;
    return;
  }
  const std::string_view path = failure.path.front() == '.' ? std::string_view(failure.path).substr(1)
                                                            : std::string_view(failure.path);
  *error = std::string(path) + ": " + failure.message;
}

}  // namespace engine
