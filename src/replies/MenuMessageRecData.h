// A menu item: headContent is the title, data the entries.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "replies/RecData.h"

struct MenuMessageRecData : RecData {
  std::optional<std::vector<std::string>> data;
};
BOOST_DESCRIBE_STRUCT(MenuMessageRecData, (RecData), (data))
