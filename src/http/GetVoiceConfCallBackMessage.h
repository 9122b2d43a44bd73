// The reply to the speech-settings request. Its payload is empty when the reply carried none.
#pragma once

#include <optional>

#include <boost/describe.hpp>

#include "http/BaseHttpCallBackMessage.h"
#include "http/VoiceConfData.h"

namespace HttpMessage {

class GetVoiceConfCallBackMessage : public BaseHttpCallBackMessage {
 public:
  GetVoiceConfCallBackMessage() : BaseHttpCallBackMessage(HttpMessage::MessageType::GetVoiceConfType) {}

  std::optional<VoiceConfData> data;

  BOOST_DESCRIBE_CLASS(GetVoiceConfCallBackMessage, (BaseHttpCallBackMessage), (data), (), ())
};

}  // namespace HttpMessage
