// The reply to the rename. It carries no payload.
#pragma once

#include <boost/describe.hpp>

#include "http/BaseHttpCallBackMessage.h"

namespace HttpMessage {

class UpdateVirtualHumanCallBackMessage : public BaseHttpCallBackMessage {
 public:
  UpdateVirtualHumanCallBackMessage() : BaseHttpCallBackMessage(HttpMessage::MessageType::UpdateVirtualHuman) {}

  BOOST_DESCRIBE_CLASS(UpdateVirtualHumanCallBackMessage, (BaseHttpCallBackMessage), (), (), ())
};

}  // namespace HttpMessage
