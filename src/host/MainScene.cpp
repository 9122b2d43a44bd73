#include "host/MainScene.h"

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "assets/ABLoadMgr.h"
#include "avatar/EventClick.h"
#include "avatar/HelloBehaviour.h"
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
#include "platform/Log.h"
#include "platform/RuntimeSettings.h"
#include "platform/anim/StateMachine.h"
#include "platform/assets/AssetBundle.h"

namespace host {

namespace {

constexpr const char* kSceneBundle = "vessascene";
constexpr const char* kStateMachine = "vessa_ani";

// The avatar's state machine from the scene's own bundle in the streaming folder; empty, with a
// log line, when there is none: the avatar then stands still.
std::shared_ptr<const engine::StateMachine> LoadVessaAni() {
  const auto& dir = engine::RuntimeSettings::Get().streamingAssetsDir;
  if (!dir || dir->empty()) {
    engine::Log::Info(std::string("no streaming assets folder: no ") + kStateMachine + ", the avatar stays still");
    return nullptr;
  }
  const std::filesystem::path path = std::filesystem::path(*dir) / kSceneBundle;
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    engine::Log::Info("no " + path.string() + ": no " + kStateMachine + ", the avatar stays still");
    return nullptr;
  }
  const auto bundle = engine::AssetBundle::Open(path.string());
  if (!bundle) return nullptr;
  auto machine = std::dynamic_pointer_cast<const engine::StateMachine>(
      bundle->LoadNow(kStateMachine, engine::AssetKind::StateMachine));
  if (!machine) {
    engine::Log::Error(std::string(kSceneBundle) + " holds no state machine " + kStateMachine +
                       ": the avatar stays still");
  }
  return machine;
}

}  // namespace

void MainScene::Build(engine::Engine& e, const ProductSettings& settings) {
  // The product's component type the avatar's prefabs name, known before any bundle is read.
  EventClick::RegisterType();
  // The callback the avatar's action states name in its state machine.
  HelloBehaviour::Register();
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
  e.CreateNode("VirtualHumanMgr")->AddComponent<VirtualHumanMgr>()->vessa_ani = LoadVessaAni();
  e.CreateNode("UIMgr")->AddComponent<UIMgr>();
  // The loader comes last: its requests at creation feed the components above (screens, speech,
  // avatar), whose loaded resources arrive on later frames. The screens hang under "UIForms".
  engine::Node* loaderNode = e.CreateNode("ABLoadMgr");
  engine::Node* screens = e.CreateNode("UIForms", loaderNode);
  loaderNode->AddComponent<ABLoadMgr>()->UIForms = screens;
}

}  // namespace host
