#include "host/MainScene.h"

#include "assets/ABLoadMgr.h"
#include "avatar/EventClick.h"
#include "avatar/VirtualHumanMgr.h"
#include "bridge/ProjectData.h"
#include "conversation/WebSocketClient.h"
#include "foundation/TimerMgr.h"
#include "http/NetWorkMgr.h"
#include "platform/audio/AudioSource.h"
#include "speech/AudioEvent.h"
#include "speech/TTSCore.h"
#include "speech/TTSWebSocketClient.h"
#include "screens/UIMgr.h"
#include "platform/Engine.h"

namespace host {

void MainScene::Build(engine::Engine& e, const ProductSettings& settings) {
  // The product's component type the avatar's prefabs name, known before any bundle is read.
  EventClick::RegisterType();
  // The host reaches ReceiveFromHost through the node named "ProjectData".
  e.CreateNode("TimerMgr")->AddComponent<Tool::Util::TimerMgr>();
  e.CreateNode("ProjectData")->AddComponent<ProjectData>();
  e.CreateNode("WebSocketClient")->AddComponent<WebSocketClient>();
  e.CreateNode("TTSWebSocketClient")->AddComponent<WebTTS::TTSWebSocketClient>();
  // The speech audio player is a child of the speech queue's node, watched for its start and end.
  engine::Node* speech = e.CreateNode("TTSCore");
  auto* tts = speech->AddComponent<WebTTS::TTSCore>();
  tts->SetServiceSettings({settings.ttsUrl, settings.ttsAppId, settings.ttsApiKey, settings.ttsApiSecret});
  engine::Node* playerNode = e.CreateNode("TTSAudio", speech);
  auto* player = playerNode->AddComponent<engine::AudioSource>();
  playerNode->AddComponent<WebTTS::AudioEvent>()->audioSource = player;
  tts->audioSource = player;
  e.CreateNode("NetWorkMgr")->AddComponent<HttpMessage::NetWorkMgr>();
  e.CreateNode("VirtualHumanMgr")->AddComponent<VirtualHumanMgr>();
  e.CreateNode("UIMgr")->AddComponent<UIMgr>();
  // The loader comes last: its requests at creation feed the components above (screens, speech,
  // avatar), whose loaded resources arrive on later frames. The screens hang under "UIForms".
  engine::Node* loaderNode = e.CreateNode("ABLoadMgr");
  engine::Node* screens = e.CreateNode("UIForms", loaderNode);
  loaderNode->AddComponent<ABLoadMgr>()->UIForms = screens;
}

}  // namespace host
