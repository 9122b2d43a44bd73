// The assistant's name: the payload of the name query's reply and the body of the rename.
#pragma once

#include <optional>
#include <string>

#include <boost/describe.hpp>

namespace HttpMessage {

struct VirtualHumanNameData {
  std::optional<std::string> virtualHumanName;
};
BOOST_DESCRIBE_STRUCT(VirtualHumanNameData, (), (virtualHumanName))

}  // namespace HttpMessage
