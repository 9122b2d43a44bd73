// The payload of the health-plan status check's reply.
#pragma once

#include <optional>

#include <boost/describe.hpp>

#include "http/UserTaskStatusDTO.h"

namespace HttpMessage {

struct HealthMgeSchemeCallBackData {
  std::optional<UserTaskStatusDTO> userTaskStatusDTO;
};
BOOST_DESCRIBE_STRUCT(HealthMgeSchemeCallBackData, (), (userTaskStatusDTO))

}  // namespace HttpMessage
