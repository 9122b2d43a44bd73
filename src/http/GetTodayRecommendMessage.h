// The request for today's recommended topics; no body.
#pragma once

#include "http/BaseHttpMessage.h"

namespace HttpMessage {

class GetTodayRecommendMessage : public BaseHttpMessage {
 public:
  GetTodayRecommendMessage()
      : BaseHttpMessage(HttpMethodType::Get, "cooperation/app/userStatus/queryTopicCard",
                        {Header::UserToken, Header::DeviceId}) {}
};

}  // namespace HttpMessage
