#include "FuzzScene.h"

#include <algorithm>
#include <chrono>

#include "avatar/VirtualHumanMgr.h"
#include "bridge/ProjectData.h"
#include "conversation/WebSocketClient.h"
#include "foundation/TimerMgr.h"
#include "host/MainScene.h"
#include "http/NetWorkMgr.h"
#include "platform/Engine.h"
#include "platform/HostLink.h"
#include "platform/Log.h"
#include "replies/SocketMsgDistribute.h"
#include "screens/ChatUIForms.h"
#include "screens/GuideUIForms.h"
#include "screens/OptionalDishesUIForms.h"
#include "screens/SilentUIForms.h"
#include "screens/TaskRecommendUIForms.h"
#include "screens/UIMgr.h"
#include "speech/TTSCore.h"
#include "speech/TTSWebSocketClient.h"

namespace fuzz {

FuzzScene::FuzzScene(Options options) : options_(options) { Build(); }

void FuzzScene::Build() {
  restores_.clear();
  roots_.clear();
  t_.reset();
  // A fixed start, so that dates (the speech service's signed address) replay with the input.
  t_ = std::make_unique<test::TestEngine>(engine::ClockSource::WallTime(std::chrono::seconds(1767225600)));
  // Lines are built and redacted by the log itself; the sink drops them.
  engine::Log::SetSink([](engine::LogLevel, const std::string&) {});
  engine::HostLink::SetSender([this](const std::string& text) {
    if (transcript_) transcript_->append(text).push_back('\n');
    if (options_.toHost) options_.toHost(text);
  });
  host::MainScene::Build(t_->engine());
  if (options_.screens) {
    engine::Node* screens = t_->engine().CreateNode("FuzzScreens");
    screens->AddComponent<GuideUIForms>();
    screens->AddComponent<ChatUIForms>();
    screens->AddComponent<TaskRecommendUIForms>();
    screens->AddComponent<SilentUIForms>();
    screens->AddComponent<OptionalDishesUIForms>();
  }
  t_->Frame();
  if (options_.loggedIn) ProjectData::Instance()->UserToken(kToken);
  if (options_.chat) {
    VirtualHumanMgr::Instance()->IsChat(true);
    VirtualHumanMgr::isCanSendNativeLLMText = true;
  }
  t_->Frame();
  KeepState();
  auto& e = t_->engine();
  for (size_t i = 0; i < e.rootCount(); ++i) roots_.emplace_back(e.root(i));
  tasks_ = e.tasks().size();
  timers_ = Tool::Util::TimerMgr::Instance()->timers().size();
}

void FuzzScene::KeepState() {
  using H = VirtualHumanMgr;
  for (auto* flag : {&H::isFirstOpen, &H::isFirstWelcome, &H::isVoicePlay, &H::repeatGuideFlag, &H::isrighttolabor,
                     &H::islongVoiceText, &H::isNotShowSecondWelcome, &H::isFirstGuideSpeech, &H::firstGuideFlag,
                     &H::isSendNetworkState, &H::isCtrlSendNetworkState, &H::isDressup, &H::isIdleEventClick,
                     &H::isCanSendNativeLLMText, &H::isPlayOldGPTStr, &H::isCanShowExpertChannelCard}) {
    Keep(flag->get());
  }
  Keep(VirtualHumanMgr::Instance()->isfirstSilent);

  Keep(WebTTS::TTSCore::isNotToPlay.get());
  Keep(WebTTS::TTSCore::IsChatText.get());
  Keep(WebTTS::TTSCore::isMute.get());
  auto* tts = WebTTS::TTSCore::Instance();
  Keep(tts->url);
  Keep(tts->APPID);
  Keep(tts->APIKey);
  Keep(tts->APISecret);
  Keep(tts->vcn);
  Keep(tts->isGetVoiceConf);
  Keep(tts->ttstext);
  Keep(tts->queueAudioState);
  Keep(tts->m_clipData);
  Keep(tts->TtsTextList());
  chatSound_ = tts->ChatSoundState();
  playerMute_ = tts->audioSource && tts->audioSource->mute();

  Keep(UIMgr::m_CurrentUIForms.get());
  if (auto* screens = UIMgr::Instance()) {
    restores_.push_back([screens, saved = screens->WelcomeSpeech()] { screens->WelcomeSpeech(saved); });
  }
  if (options_.screens) KeepScreens();

  Keep(WebSocketClient::replyId.get());
  Keep(WebSocketClient::guideAckDTO.get());
  auto* socket = WebSocketClient::Instance();
  Keep(socket->address);
  Keep(socket->userId);
  Keep(socket->deviceId);
  Keep(socket->lockReconnect);
  Keep(socket->_reconnectCor);
  Keep(socket->ChatCountdownDic());

  auto* data = ProjectData::Instance();
  Keep(ProjectData::m_UserInfo.get());
  Keep(ProjectData::m_CurrentClothes.get());
  Keep(data->deviceId);
  Keep(data->UserInfoDic);
  Keep(data->isloadfirst);
  Keep(data->tempUsertoken);
  Keep(data->isSendLoadingFinished);
  Keep(data->ispause);
  baseUrl_ = data->BaseUrl();

  auto& replies = SocketMsgDistribute::Instance();
  Keep(replies.GPTStridList);
  Keep(replies.GPTStridDict);
  Keep(replies.messageId);
  Keep(SocketMsgDistribute::tempgptstr.get());
}

void FuzzScene::KeepScreens() {
  // All screens start hidden: a direct close, first of the restores, hides what an input showed;
  // what the close itself changes is written back after it.
  restores_.insert(restores_.begin(), [] { UIMgr::CloseUIFormsAction.Raise(true); });
  auto* guide = GuideUIForms::Instance();
  Keep(guide->m_guideType);
  Keep(guide->m_recData);
  Keep(guide->m_GuideChatText);
  Keep(guide->m_linkUrl);
  Keep(guide->reservationId);
  auto* chat = ChatUIForms::Instance();
  Keep(chat->m_ChatUIUsedType);
  Keep(chat->m_ShownText);
  Keep(chat->m_TempSilentText);
  auto* tasks = TaskRecommendUIForms::Instance();
  Keep(tasks->m_recData);
  Keep(tasks->m_GuideChatText);
  Keep(tasks->m_taskItemName);
  Keep(tasks->isCreate);
  Keep(tasks->m_index);
  auto* silent = SilentUIForms::Instance();
  Keep(silent->m_silentType);
  Keep(silent->m_data);
  Keep(silent->m_FunQuestionChatText);
  Keep(silent->m_QuestionText);
  auto* dishes = OptionalDishesUIForms::Instance();
  Keep(dishes->m_Text);
  Keep(dishes->m_linkUrl);
}

bool FuzzScene::RemoveAdded() {
  auto& e = t_->engine();
  if (std::any_of(roots_.begin(), roots_.end(), [](const auto& root) { return !root; })) return false;
  // Countdown and timer nodes the input created are roots of their own.
  for (size_t i = 0; i < e.rootCount(); ++i) {
    engine::Node* root = e.root(i);
    if (std::none_of(roots_.begin(), roots_.end(), [root](const auto& kept) { return kept.get() == root; })) {
      e.Destroy(root);
    }
  }
  e.ProcessDestroys();
  auto* timers = Tool::Util::TimerMgr::Instance();
  if (!timers) return false;
  if (timers_ == 0 && !timers->timers().empty()) timers->ClearAll();
  if (e.tasks().size() > tasks_) {
    e.tasks().StopOwner(WebSocketClient::Instance());
    e.tasks().StopOwner(WebTTS::TTSCore::Instance());
    e.tasks().StopOwner(WebTTS::TTSWebSocketClient::Instance());
    e.tasks().StopOwner(HttpMessage::NetWorkMgr::Instance());
    e.tasks().StopOwner(VirtualHumanMgr::Instance());
    e.tasks().StopOwner(ProjectData::Instance());
  }
  e.queue().Clear();
  return true;
}

void FuzzScene::Begin(bool log) {
  engine::Log::SetEnabled(false);
  if (!RemoveAdded()) Build();
  auto* tts = WebTTS::TTSCore::Instance();
  auto* data = ProjectData::Instance();
  auto* human = VirtualHumanMgr::Instance();
  auto* socket = WebSocketClient::Instance();
  if (!tts || !data || !human || !socket) {
    Build();
    tts = WebTTS::TTSCore::Instance();
    data = ProjectData::Instance();
    human = VirtualHumanMgr::Instance();
  }
  // The speech queue's own reset; it tells the host that a playing message stopped.
  if (!tts->CurrentPlayMessageId().empty() || !tts->ClipQueue().empty() || !tts->TempttsText().empty()) {
    tts->StopVoiceToInit();
  }
  if (tts->audioSource) {
    tts->audioSource->Stop();
    tts->audioSource->SetClip(nullptr);
    tts->audioSource->SetMute(playerMute_);
  }
  tts->ChatSoundState(chatSound_);
  const std::string token = options_.loggedIn ? kToken : "";
  if (data->UserToken() != token) data->UserToken(token);
  if (data->BaseUrl() != baseUrl_) data->BaseUrl(baseUrl_);
  human->IsChat(options_.chat);
  human->IsReview(false);
  for (const auto& restore : restores_) restore();
  // The stream card writer keeps the text of the last card to extend it; after an empty card the
  // next card is written as in a fresh scene.
  if (VirtualHumanMgr::isCanSendNativeLLMText) SocketMsgDistribute::Instance().SetLLMText("", "", LLMTextRecData{});
  // Secrets an input registered (tokens of its start-up data) would otherwise pile up.
  engine::Log::ClearSecrets();
  if (options_.loggedIn) engine::Log::AddSecret(kToken);
  engine::Log::SetEnabled(log);
}

void FuzzScene::End() {
  t_->Advance(0.1);
  t_->Advance(30);
  engine::Log::SetEnabled(false);
}

}  // namespace fuzz
