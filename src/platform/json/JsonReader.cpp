#include "platform/json/JsonReader.h"

#include <charconv>
#include <cmath>
#include <exception>

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/value_stack.hpp>

namespace engine {
namespace {

using boost::json::error_code;
using boost::json::string_view;

// Builds a document as Boost.JSON's own parser does, except that a double is converted from its
// text with from_chars, which rounds correctly; the 1.81 parser's own conversion can be one unit in
// the last place off, and a value written by JsonWriter would then not read back exactly.
struct DocumentBuilder {
  static constexpr std::size_t max_object_size = boost::json::object::max_size();
  static constexpr std::size_t max_array_size = boost::json::array::max_size();
  static constexpr std::size_t max_key_size = boost::json::string::max_size();
  static constexpr std::size_t max_string_size = boost::json::string::max_size();

  boost::json::value_stack stack;
  std::string number;  // the leading parts of a number split across input buffers

  bool on_document_begin(error_code&) { return true; }
  bool on_document_end(error_code&) { return true; }
  bool on_object_begin(error_code&) { return true; }
  bool on_object_end(std::size_t n, error_code&) {
    stack.push_object(n);
    return true;
  }
  bool on_array_begin(error_code&) { return true; }
  bool on_array_end(std::size_t n, error_code&) {
    stack.push_array(n);
    return true;
  }
  bool on_key_part(string_view s, std::size_t, error_code&) {
    stack.push_chars(s);
    return true;
  }
  bool on_key(string_view s, std::size_t, error_code&) {
    stack.push_key(s);
    return true;
  }
  bool on_string_part(string_view s, std::size_t, error_code&) {
    stack.push_chars(s);
    return true;
  }
  bool on_string(string_view s, std::size_t, error_code&) {
    stack.push_string(s);
    return true;
  }
  bool on_number_part(string_view s, error_code&) {
    number.append(s.data(), s.size());
    return true;
  }
  bool on_int64(std::int64_t i, string_view, error_code&) {
    number.clear();
    stack.push_int64(i);
    return true;
  }
  bool on_uint64(std::uint64_t u, string_view, error_code&) {
    number.clear();
    stack.push_uint64(u);
    return true;
  }
  bool on_double(double d, string_view s, error_code& ec) {
    number.append(s.data(), s.size());
    double exact = 0;
    const char* end = number.data() + number.size();
    const auto result = std::from_chars(number.data(), end, exact);
    // A number too small to hold keeps the parser's value (zero or nearly).
    if (result.ec == std::errc() && result.ptr == end) d = exact;
    number.clear();
    // A number too large for a double (1e400) has no value to read or write back.
    if (!std::isfinite(d)) {
      ec = boost::json::error::exponent_overflow;
      return false;
    }
    stack.push_double(d);
    return true;
  }
  bool on_bool(bool b, error_code&) {
    stack.push_bool(b);
    return true;
  }
  bool on_null(error_code&) {
    stack.push_null();
    return true;
  }
  bool on_comment_part(string_view, error_code&) { return true; }
  bool on_comment(string_view, error_code&) { return true; }
};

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
  try {
    boost::json::basic_parser<DocumentBuilder> parser(options);
    parser.handler().stack.reset(out.storage());
    error_code ec;
    const size_t used = parser.write_some(false, text.data(), text.size(), ec);
    if (ec) {
      if (error) *error = "invalid JSON at byte " + std::to_string(used) + ": " + ec.message();
      return false;
    }
    if (used < text.size()) {
      if (error) *error = "invalid JSON at byte " + std::to_string(used) + ": text after the document";
      return false;
    }
    out = parser.handler().stack.release();
    return true;
  } catch (const std::exception& e) {
    // Only allocation can throw here (a document too large for the memory at hand).
    if (error) *error = std::string("cannot hold the document: ") + e.what();
    return false;
  }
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
