// One status action; its type is always "M".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/describe.hpp>
#include "conversation/UserSwitchChatMData.h"

struct MAction {
  std::optional<std::string> type;
  UserSwitchChatMData data;
};
BOOST_DESCRIBE_STRUCT(MAction, (), (type, data))
