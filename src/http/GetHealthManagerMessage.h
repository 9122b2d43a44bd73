// The request for access to the human health manager; no body.
#pragma once

#include "http/BaseHttpMessage.h"

namespace HttpMessage {

class GetHealthManagerMessage : public BaseHttpMessage {
 public:
  GetHealthManagerMessage()
      : BaseHttpMessage(HttpMethodType::Post, "user/app/v1/im/getHealthManager",
                        {Header::UserToken, Header::DeviceId}) {}
};

}  // namespace HttpMessage
