#include "conversation/ClientToAIMessageMgr.h"

#include "conversation/AiRecordMActions.h"
#include "conversation/WSMsgType.h"
#include "conversation/WebSocketClient.h"

void ClientToAIMessageMgr::ClientSendUserSwitchChatMessage(const std::string& meaning) {
  auto* client = WebSocketClient::Instance();
  if (!client) return;
  MAction action;
  action.type = "M";
  action.data.meaning = meaning;
  AiRecordMActions record;
  record.actions = std::vector<MAction>{action};
  client->SendAIMessage<AiRecordMActions>(WSMsgType::USER_STATUS_SEND, record, "", false, false, "", 0);
}
