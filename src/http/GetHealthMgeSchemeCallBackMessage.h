// The reply to the health-plan status check. Its payload is empty when the reply carried none.
#pragma once

#include <optional>

#include <boost/describe.hpp>

#include "http/BaseHttpCallBackMessage.h"
#include "http/HealthMgeSchemeCallBackData.h"

namespace HttpMessage {

class GetHealthMgeSchemeCallBackMessage : public BaseHttpCallBackMessage {
 public:
  GetHealthMgeSchemeCallBackMessage() : BaseHttpCallBackMessage(HttpMessage::MessageType::GetHealthMgeSchemeStateType) {}

  std::optional<HealthMgeSchemeCallBackData> data;

  BOOST_DESCRIBE_CLASS(GetHealthMgeSchemeCallBackMessage, (BaseHttpCallBackMessage), (data), (), ())
};

}  // namespace HttpMessage
