// Whether a health-plan page may open now, and why not.
#pragma once

#include <cstdint>
#include <string>

#include <boost/describe.hpp>

namespace HttpMessage {

struct UserTaskStatusDTO {
  bool statusFlag = false;
  std::string tip;
  // The reason when statusFlag is false; 2: the health manager is adjusting the plan.
  int32_t remindType = 0;
};
BOOST_DESCRIBE_STRUCT(UserTaskStatusDTO, (), (statusFlag, tip, remindType))

}  // namespace HttpMessage
