// A user status change: "用户上线" or "用户切换到聊天状态".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "conversation/MData.h"
#include "conversation/Param.h"

struct UserSwitchChatMData : MData {
  std::optional<std::string> meaning;
  Param params;
};
BOOST_DESCRIBE_STRUCT(UserSwitchChatMData, (MData), (meaning, params))
