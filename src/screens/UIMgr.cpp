#include "screens/UIMgr.h"

#include "avatar/VessaAnimatorController.h"
#include "avatar/VirtualHumanMgr.h"
#include "conversation/ClientToAIMessageMgr.h"
#include "conversation/MsgDataType.h"
#include "conversation/WebSocketClient.h"
#include "foundation/TimerMgr.h"
#include "http/NetWorkMgr.h"
#include "speech/TTSCore.h"

void UIMgr::Awake() {
  ComponentSingleton<UIMgr>::Awake();
  if (Instance() != this) return;
  showSub_ = ShowUIFormsAction.Subscribe([](const std::string& name) { m_CurrentUIForms = name; });
  closeSub_ = CloseUIFormsAction.Subscribe([this](bool) {
    m_CurrentUIForms = std::string();
    HideTusi();
    WebSocketClient::guideAckDTO = std::nullopt;
  });
}

void UIMgr::OnDestroy() {
  showSub_.Reset();
  closeSub_.Reset();
  ComponentSingleton<UIMgr>::OnDestroy();
}

void UIMgr::ShowTusi(const std::string& content, TusiType type) {
  m_TusiType = type;
  m_TusiText = content;
  tusiShown_ = true;
}

void UIMgr::HideTusi() {
  if (!tusiShown_) return;
  m_TusiText.clear();
  tusiShown_ = false;
  m_TusiType = TusiType::None;
}

bool UIMgr::LetNotToGuide() const {
  const std::string& current = m_CurrentUIForms.get();
  return !current.empty() && current != "ChatUIForms";
}

void UIMgr::ShowOrHideBtns(const std::string& data) {
  auto* tts = WebTTS::TTSCore::Instance();
  // The audio of a speech request in flight is dropped.
  WebTTS::TTSCore::isNotToPlay = true;
  auto* human = VirtualHumanMgr::Instance();
  if (data == "0") {
    if (human) human->IsChat(false);
    if (auto* socket = WebSocketClient::Instance()) socket->SendGuide();
  } else if (data == "1") {
    if (human) {
      human->DestorySilentTimer();
      human->IsChat(true);
    }
    CloseUIFormsAction.Raise(false);
    if (auto* animator = VessaAnimatorController::Instance()) animator->RandomClickChat();
    if (auto* timers = Tool::Util::TimerMgr::Instance()) {
      timers->CreateTimer([] {
        auto* human = VirtualHumanMgr::Instance();
        if (VirtualHumanMgr::isSendNetworkState) {
          if (human) human->SendNetworkState(NetworkState::NetworkBroken, "");
        }
        if (!(human && human->IsReview())) {
          if (auto* network = HttpMessage::NetWorkMgr::Instance()) network->GetTodayRecommendTopic();
        }
        ClientToAIMessageMgr::Instance().ClientSendUserSwitchChatMessage(MsgDataType::MType_UserSwitchChat);
        VirtualHumanMgr::isCanSendNativeLLMText = true;
      }, 1, 1);
    }
  }
  if (tts) tts->RecoverSoundState();
}
