// One button the host shows under a finished streamed answer: type "1" detail, "2" health label,
// "3" the extra bottom entry.
#pragma once

#include <optional>
#include <string>

#include <boost/describe.hpp>

struct ButtonType {
  std::optional<std::string> type;
  std::optional<std::string> content;
};
BOOST_DESCRIBE_STRUCT(ButtonType, (), (type, content))
