// Arbitrary bytes read as a family of sample records (a base and a derived record, nested lists of
// records, maps, optionals, integers of several widths, a record with names of its own read without
// regard to case). Whatever is read must write back as JSON that reads again to the same text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/describe.hpp>

#include "platform/json/Json.h"

namespace {

struct Item {
  std::optional<std::string> id;
  std::string desc;
  std::vector<std::int64_t> values;
};
BOOST_DESCRIBE_STRUCT(Item, (), (id, desc, values))

struct Base {
  std::optional<std::string> content;
  std::int32_t kind = 0;
  bool flag = false;
};
BOOST_DESCRIBE_STRUCT(Base, (), (content, kind, flag))

struct Card : Base {
  std::uint8_t small = 0;
  std::uint64_t big = 0;
  std::optional<std::vector<Item>> items;
  std::map<std::string, std::string> labels;
  std::optional<Item> extra;
  boost::json::value raw;
};
BOOST_DESCRIBE_STRUCT(Card, (Base), (small, big, items, labels, extra, raw))

struct Named {
  std::string userId;
  std::optional<std::string> userName;
  std::vector<Card> cards;
};
BOOST_DESCRIBE_STRUCT(Named, (), (userId, userName, cards))

}  // namespace

template <>
struct engine::JsonNames<Named> {
  static constexpr bool caseInsensitive = true;
  static constexpr JsonName names[] = {{"userId", "UserId"}, {"userName", "UserName"}};
};

namespace {

template <class T>
void RoundTrip(std::string_view input) {
  T first;
  std::string error;
  if (!engine::Json::FromJson(input, first, &error)) {
    if (error.empty()) std::abort();  // every failure says why
    return;
  }
  const std::string written = engine::Json::ToJson(first);
  T second;
  if (!engine::Json::FromJson(written, second, &error)) {
    std::fprintf(stderr, "written text does not read back: %s\n%s\n", error.c_str(), written.c_str());
    std::abort();
  }
  if (engine::Json::ToJson(second) != written) {
    std::fprintf(stderr, "round trip changed the text:\n%s\n", written.c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  RoundTrip<Card>(input);
  RoundTrip<Named>(input);
  RoundTrip<std::map<std::string, std::string>>(input);
  return 0;
}
