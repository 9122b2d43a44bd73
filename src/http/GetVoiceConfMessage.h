// The request for the speech-service settings; no body.
#pragma once

#include "http/BaseHttpMessage.h"

namespace HttpMessage {

class GetVoiceConfMessage : public BaseHttpMessage {
 public:
  GetVoiceConfMessage()
      : BaseHttpMessage(HttpMethodType::Post, "information/app/v1/accountInfo/getXfConfigParam",
                        {Header::DeviceId}) {}
};

}  // namespace HttpMessage
