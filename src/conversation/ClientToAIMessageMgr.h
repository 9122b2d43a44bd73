// Sends the user's status changes ("用户上线", "用户切换到聊天状态") to the conversation server.
#pragma once

#include <string>

#include "foundation/Singleton.h"

class ClientToAIMessageMgr : public Tool::Util::Singleton<ClientToAIMessageMgr> {
 public:
  void ClientSendUserSwitchChatMessage(const std::string& meaning);
};
