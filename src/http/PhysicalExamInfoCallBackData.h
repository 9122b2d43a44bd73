// The user's health-exam booking; reservationId is empty when there is none.
#pragma once

#include <string>

#include <boost/describe.hpp>

namespace HttpMessage {

struct PhysicalExamInfoCallBackData {
  std::string reservationId;
  std::string content;
};
BOOST_DESCRIBE_STRUCT(PhysicalExamInfoCallBackData, (), (reservationId, content))

}  // namespace HttpMessage
