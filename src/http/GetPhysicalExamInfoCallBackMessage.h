// The reply to the health-exam booking query. Its payload is empty when the reply carried none.
#pragma once

#include <optional>

#include <boost/describe.hpp>

#include "http/BaseHttpCallBackMessage.h"
#include "http/PhysicalExamInfoCallBackData.h"

namespace HttpMessage {

class GetPhysicalExamInfoCallBackMessage : public BaseHttpCallBackMessage {
 public:
  GetPhysicalExamInfoCallBackMessage() : BaseHttpCallBackMessage(HttpMessage::MessageType::GetPhysicalExamInfo) {}

  std::optional<PhysicalExamInfoCallBackData> data;

  BOOST_DESCRIBE_CLASS(GetPhysicalExamInfoCallBackMessage, (BaseHttpCallBackMessage), (data), (), ())
};

}  // namespace HttpMessage
