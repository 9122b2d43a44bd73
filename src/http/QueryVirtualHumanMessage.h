// The request for the assistant's name; no body.
#pragma once

#include "http/BaseHttpMessage.h"

namespace HttpMessage {

class QueryVirtualHumanMessage : public BaseHttpMessage {
 public:
  QueryVirtualHumanMessage()
      : BaseHttpMessage(HttpMethodType::Get, "cooperation/app/userStatus/queryVirtualHuman",
                        {Header::UserToken, Header::DeviceId}) {}
};

}  // namespace HttpMessage
