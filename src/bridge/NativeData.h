// Payload of "send_msg_to_app": the card kind and the card's JSON text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <boost/describe.hpp>

struct NativeData {
  std::optional<std::string> messageType;
  std::optional<std::string> data;
};
BOOST_DESCRIBE_STRUCT(NativeData, (), (messageType, data))
