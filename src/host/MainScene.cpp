#include "host/MainScene.h"

#include "avatar/VirtualHumanMgr.h"
#include "bridge/ProjectData.h"
#include "conversation/WebSocketClient.h"
#include "foundation/TimerMgr.h"
#include "screens/UIMgr.h"
#include "platform/Engine.h"

namespace host {

void MainScene::Build(engine::Engine& e) {
  // The host reaches ReceiveFromHost through the node named "ProjectData".
  e.CreateNode("TimerMgr")->AddComponent<Tool::Util::TimerMgr>();
  e.CreateNode("ProjectData")->AddComponent<ProjectData>();
  e.CreateNode("WebSocketClient")->AddComponent<WebSocketClient>();
  e.CreateNode("VirtualHumanMgr")->AddComponent<VirtualHumanMgr>();
  e.CreateNode("UIMgr")->AddComponent<UIMgr>();
}

}  // namespace host
