// The request for the health-plan status check; no body.
#pragma once

#include "http/BaseHttpMessage.h"

namespace HttpMessage {

class GetHealthMgeSchemeMessage : public BaseHttpMessage {
 public:
  GetHealthMgeSchemeMessage()
      : BaseHttpMessage(HttpMethodType::Get, "scheme/app/v1/status/checkStatus",
                        {Header::RequestId, Header::UserToken, Header::DeviceId}) {}
};

}  // namespace HttpMessage
