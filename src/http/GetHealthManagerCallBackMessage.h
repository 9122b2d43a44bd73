// The reply to the health-manager access query. It carries no payload.
#pragma once

#include <boost/describe.hpp>

#include "http/BaseHttpCallBackMessage.h"

namespace HttpMessage {

class GetHealthManagerCallBackMessage : public BaseHttpCallBackMessage {
 public:
  GetHealthManagerCallBackMessage() : BaseHttpCallBackMessage(HttpMessage::MessageType::GetHealthManagerType) {}

  BOOST_DESCRIBE_CLASS(GetHealthManagerCallBackMessage, (BaseHttpCallBackMessage), (), (), ())
};

}  // namespace HttpMessage
