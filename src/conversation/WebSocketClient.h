// The conversation socket client: who the user is, where the conversation server is, and the reply
// and guide state that outgoing messages carry. Main thread only.
#pragma once

#include <optional>
#include <string>

#include "conversation/GuideAckDTO.h"
#include "foundation/ComponentSingleton.h"
#include "platform/ResetList.h"

class WebSocketClient : public Tool::Util::ComponentSingleton<WebSocketClient> {
 public:
  std::string userId;
  std::string deviceId;
  std::string address;

  inline static engine::Resettable<std::string> replyId{std::string()};
  inline static engine::Resettable<std::optional<GuideAckDTO>> guideAckDTO{std::nullopt};
};
