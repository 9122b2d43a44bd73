#include "http/NetWorkMgr.h"

namespace HttpMessage {

void NetWorkMgr::GetVoiceConf() { ++voiceConfRequests; }

}  // namespace HttpMessage
