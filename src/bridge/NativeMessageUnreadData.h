// Unread counts from the host ("on_message_unread_changed").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <boost/describe.hpp>

struct NativeMessageUnreadData {
  int32_t totalUnreadCount = 0;
  int32_t healthManagerUnreadCount = 0;
};
BOOST_DESCRIBE_STRUCT(NativeMessageUnreadData, (), (totalUnreadCount, healthManagerUnreadCount))
