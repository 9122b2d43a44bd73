// The reply to the assistant's name query. Its payload is empty when the reply carried none.
#pragma once

#include <optional>

#include <boost/describe.hpp>

#include "http/BaseHttpCallBackMessage.h"
#include "http/VirtualHumanNameData.h"

namespace HttpMessage {

class QueryVirtualHumanCallBackMessage : public BaseHttpCallBackMessage {
 public:
  QueryVirtualHumanCallBackMessage() : BaseHttpCallBackMessage(HttpMessage::MessageType::QueryVirtualHuman) {}

  std::optional<VirtualHumanNameData> data;

  BOOST_DESCRIBE_CLASS(QueryVirtualHumanCallBackMessage, (BaseHttpCallBackMessage), (data), (), ())
};

}  // namespace HttpMessage
