#include "http/NetWorkMgr.h"

namespace HttpMessage {

void NetWorkMgr::GetVoiceConf() {}

}  // namespace HttpMessage
