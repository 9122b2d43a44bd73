#include "avatar/VirtualHumanMgr.h"

#include "bridge/ProjectData.h"
#include "bridge/TextNativeData.h"
#include "conversation/WSMsgType.h"
#include "conversation/WebSocketClient.h"
#include "foundation/CommonMethod.h"
#include "platform/json/JsonWriter.h"
#include "platform/store/Stores.h"
#include "screens/UIMgr.h"
#include "speech/TTSCore.h"

using Tool::Util::ATimer;
using WebTTS::TTSCore;

void VirtualHumanMgr::Awake() {
  ComponentSingleton<VirtualHumanMgr>::Awake();
  if (Instance() != this) return;
  tokenSub_ = UserTokenChangeAction.Subscribe([this](TokenState s) { OnUserTokenChangeAction(s); });
  anyUseClickSub_ = AnyUseClickAction.Subscribe([this](bool isdo) { OnAnyUseClickAction(isdo); });
  audioSub_ = AudioIsPlayAction.Subscribe([this](bool isPlay) { OnAudioIsPlayAction(isPlay); });
}

void VirtualHumanMgr::Start() {
  auto& settings = engine::Stores::Settings();
  if (settings.GetString("FirstOpen").empty()) {
    isFirstOpen = true;
    settings.SetString("FirstOpen", "Yes");
  }
}

void VirtualHumanMgr::OnDestroy() {
  tokenSub_.Reset();
  anyUseClickSub_.Reset();
  audioSub_.Reset();
  ComponentSingleton<VirtualHumanMgr>::OnDestroy();
}

void VirtualHumanMgr::IsChat(bool value) {
  if (value != isChat) {
    if (auto* tts = TTSCore::Instance()) tts->StopVoiceToInit();
  }
  isChat = value;
}

void VirtualHumanMgr::OnAudioIsPlayAction(bool isPlay) {
  isVoicePlay = isPlay;
  if (isPlay) {
    StarOrPauseNotSayTimer(true);
    return;
  }
  if (isChat) {
    if (auto* tts = TTSCore::Instance()) tts->SetQueueClip();
  } else if (!isFirstGuideSpeech && repeatGuideFlag) {
    repeatGuideFlag = false;
    if (auto* socket = WebSocketClient::Instance()) socket->SendGuide();
  } else if (isIdleEventClick && UIMgr::m_CurrentUIForms.get() != "SilentUIForms") {
    CreateSilentTimer();
  }
  StarOrPauseNotSayTimer(false);
}

void VirtualHumanMgr::IsReview(bool value) {
  if (value == isReview) return;
  isReview = value;
  NativeReviewAction.Raise(value);
}

void VirtualHumanMgr::OnUserTokenChangeAction(TokenState tokenState) {
  auto* socket = WebSocketClient::Instance();
  switch (tokenState) {
    case TokenState::BreakConnectWs:
      if (socket) socket->CloseScoket();
      break;
    case TokenState::ToConnectWs:
      UIMgr::CloseUIFormsAction.Raise(true);
      if (auto* tts = TTSCore::Instance()) tts->ClearTempttsText();
      if (socket) socket->Connect();
      break;
    case TokenState::NotLog:
      // The greeting and the login prompt come with the avatar and the screens.
      break;
  }
}

void VirtualHumanMgr::OnAnyUseClickAction(bool isdo) {
  if (!isdo) return;
  DestorySilentTimer();
  if (UIMgr::m_CurrentUIForms.get() == "SilentUIForms") UIMgr::CloseUIFormsAction.Raise(false);
}

void VirtualHumanMgr::SendNetworkState(NetworkState networkState, const std::string& questionId) {
  if (!isChat) return;
  const bool restored = networkState == NetworkState::NetworkReconnect;
  if (auto* tts = TTSCore::Instance()) tts->SetABCommonSoundResClip(restored ? "网络连接" : "网络异常");
  auto* data = ProjectData::Instance();
  if (!data) return;
  data->SendNoticeCard(networkState == NetworkState::NetworkReconnect ? NetworkReconnectText : NetworkBrokenText,
                       questionId);
}

void VirtualHumanMgr::CreatIdleEventClickTimer() {
  isfirstSilent = false;
  engine::Handle<VirtualHumanMgr> self(this);
  ATimer::StartOrRestart(m_IdleEventClickTimer, "IdleEventClickTimer", *this, 2, false, true, [self] {
    if (self) self->IdleEventClickTimerOnComplete();
  });
}

void VirtualHumanMgr::StopIdleEventClickTimer() {
  if (ATimer* timer = ATimer::Live(m_IdleEventClickTimer)) timer->pauseTimer();
}

void VirtualHumanMgr::IdleEventClickTimerOnComplete() {
  if (isChat || isDressup) return;
  isIdleEventClick = true;
  CreateSilentTimer();
}

void VirtualHumanMgr::CreateSilentTimer() {
  if (ATimer::Live(m_SilentTimer)) return;
  if (isfirstSilent) {
    SetSilentTimer(8);
  } else {
    isfirstSilent = true;
    SetSilentTimer(4);
  }
}

void VirtualHumanMgr::SetSilentTimer(float num) {
  m_SilentTimer = ATimer::createTimer("SilentTimer", *this);
  if (!m_SilentTimer) return;
  m_SilentTimer->startTiming(num, false, [] {
    auto* ui = UIMgr::Instance();
    const bool otherScreen = ui && ui->LetNotToGuide();
    if (otherScreen || !isIdleEventClick) return;
    if (auto* socket = WebSocketClient::Instance()) socket->SendAIMessage(WSMsgType::SILENT_GUIDE, "", false, false, "", 0);
  });
}

void VirtualHumanMgr::DestorySilentTimer() {
  if (m_SilentTimer) {
    m_SilentTimer->destory();
    engine().Destroy(m_SilentTimer->node());
    m_SilentTimer = nullptr;
  }
  isIdleEventClick = false;
}

void VirtualHumanMgr::CreatNotSayNothingTimer() {
  if (ATimer::Live(m_NotSayNothingTimer)) return;
  m_NotSayNothingTimer = ATimer::createTimer("NotSayNothingTimer", *this);
  if (!m_NotSayNothingTimer) return;
  engine::Handle<VirtualHumanMgr> self(this);
  m_NotSayNothingTimer->startTiming(20, false, [self] {
    if (self) self->NotSayNothingTimerOnComplete();
  }, nullptr, true, true, false);
}

void VirtualHumanMgr::NotSayNothingTimerOnComplete() {
  // Moving the avatar to rest comes with its animation controller.
}

void VirtualHumanMgr::StarOrPauseNotSayTimer(bool isPause) {
  ATimer* timer = ATimer::Live(m_NotSayNothingTimer);
  if (!timer) return;
  if (isPause) {
    timer->pauseTimer();
  } else {
    timer->connitueTimer();
  }
}

void VirtualHumanMgr::StartReagainNotSayTimer() {
  ATimer* timer = ATimer::Live(m_NotSayNothingTimer);
  if (!timer) return;
  // A restart while the timer is paused (the voice plays, the user speaks, the app is in the
  // background, the personalisation panel is open) starts it from zero but keeps it paused, so it
  // counts 20 s of unpaused time from the pause's end and never puts a speaking avatar at rest.
  const bool paused = !timer->isTimer;
  timer->StartReagainTimer();
  if (paused) timer->pauseTimer();
}
