#include "http/HTTPDistribute.h"

#include "http/NetWorkMgr.h"

namespace HttpMessage {

namespace {

template <class T>
void Route(const BaseHttpCallBackMessage& reply, NetWorkMgr& network, void (NetWorkMgr::*handler)(const T&)) {
  if (const auto* record = dynamic_cast<const T*>(&reply)) (network.*handler)(*record);
}

}  // namespace

void HTTPDistribute::Distribute(const BaseHttpCallBackMessage& reply) {
  auto* network = NetWorkMgr::Instance();
  if (!network) return;
  switch (reply.MessageType()) {
    case MessageType::GetVoiceConfType:
      Route(reply, *network, &NetWorkMgr::GetVoiceConfHandler);
      break;
    case MessageType::GetHealthMgeSchemeStateType:
      Route(reply, *network, &NetWorkMgr::GetHealthMgeSchemeStateHandler);
      break;
    case MessageType::GetTodayRecommendType:
      Route(reply, *network, &NetWorkMgr::GetTodayRecommendHandler);
      break;
    case MessageType::QueryVirtualHuman:
      Route(reply, *network, &NetWorkMgr::QueryVirtualHumanHandler);
      break;
    case MessageType::UpdateVirtualHuman:
      Route(reply, *network, &NetWorkMgr::UpdateVirtualHumanHandler);
      break;
    case MessageType::GetPhysicalExamInfo:
      Route(reply, *network, &NetWorkMgr::GetPhysicalExamOrderInfoHandler);
      break;
    case MessageType::GetHealthManagerType:
      Route(reply, *network, &NetWorkMgr::GetHealthManagerHandler);
      break;
    default:
      break;
  }
}

}  // namespace HttpMessage
