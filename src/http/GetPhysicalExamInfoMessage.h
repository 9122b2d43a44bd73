// The request for the user's health-exam booking; no body.
#pragma once

#include "http/BaseHttpMessage.h"

namespace HttpMessage {

class GetPhysicalExamInfoMessage : public BaseHttpMessage {
 public:
  GetPhysicalExamInfoMessage()
      : BaseHttpMessage(HttpMethodType::Get, "cooperation/app/userStatus/queryCheckupAppointment",
                        {Header::UserToken, Header::DeviceId}) {}
};

}  // namespace HttpMessage
