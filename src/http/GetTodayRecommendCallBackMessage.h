// The reply to the request for today's recommended topics. Its payload is empty when the reply carried none.
#pragma once

#include <optional>

#include <boost/describe.hpp>

#include "http/BaseHttpCallBackMessage.h"
#include "http/TodayRecommendCallBackData.h"

namespace HttpMessage {

class GetTodayRecommendCallBackMessage : public BaseHttpCallBackMessage {
 public:
  GetTodayRecommendCallBackMessage() : BaseHttpCallBackMessage(HttpMessage::MessageType::GetTodayRecommendType) {}

  std::optional<TodayRecommendCallBackData> data;

  BOOST_DESCRIBE_CLASS(GetTodayRecommendCallBackMessage, (BaseHttpCallBackMessage), (data), (), ())
};

}  // namespace HttpMessage
