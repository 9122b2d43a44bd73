#include "bridge/ProjectData.h"

#include "assets/ABLoadMgr.h"
#include "avatar/VessaAnimatorController.h"
#include "avatar/VirtualHumanMgr.h"
#include "bridge/MsgFromAppData.h"
#include "bridge/NativeMessageUnreadData.h"
#include "bridge/OpenNativePageData.h"
#include "bridge/PlayStatusChanged.h"
#include "bridge/PlayTextData.h"
#include "bridge/RequestOtherMsgData.h"
#include "bridge/StringConstants.h"
#include "bridge/TextNativeData.h"
#include "bridge/TokenRedaction.h"
#include "bridge/UpvoteData.h"
#include "bridge/WebSocketData.h"
#include "conversation/AiConsultationRecord.h"
#include "conversation/AiRecordqaTypeAnswer.h"
#include "conversation/WSMsgType.h"
#include "conversation/WebSocketClient.h"
#include "http/NetWorkMgr.h"
#include "screens/UIMgr.h"
#include "speech/TTSCore.h"
#include "foundation/CommonMethod.h"
#include "foundation/QuestionStages.h"
#include "platform/HostLink.h"
#include "platform/Log.h"
#include "platform/json/JsonReader.h"
#include "platform/json/JsonWriter.h"
#include "platform/store/Stores.h"
#include "platform/trace/StageTrace.h"

using engine::JsonReader;
using WebTTS::TTSCore;
using engine::JsonWriter;
using engine::Log;
using Tool::Util::QuestionStages;

namespace {

// Reads a payload record; a text that is not the record's JSON ends the envelope's handling.
template <class T>
bool ReadPayload(std::string_view action, std::string_view data, T& out) {
  std::string error;
  if (JsonReader::Read(data, out, &error)) return true;
  Log::Error(std::string(action) + " payload is not valid: " + error);
  return false;
}

bool IsEmpty(const std::optional<std::string>& text) { return !text || text->empty(); }

void StopSpeech() {
  if (auto* tts = TTSCore::Instance()) tts->StopVoiceToInit();
}

constexpr const char* kDefaultCloth = "vessa_nursecloth";

// Puts the current profile's outfit on; a profile without one, or with a name that is none of the
// outfits (an older build's, say), gets the default outfit, so the first outfit load always has
// something to load.
void DressAvatar() {
  std::string cloth;
  if (const auto& profile = ProjectData::m_UserInfo.get()) cloth = profile->ClothName().value_or("");
  if (ABLoadMgr::ClothABName(cloth).empty()) cloth = kDefaultCloth;
  if (auto* human = VirtualHumanMgr::Instance()) human->SwitchClothes(cloth);
}

}  // namespace

void ProjectData::Awake() {
  ComponentSingleton<ProjectData>::Awake();
  if (Instance() != this) return;
  GetLocalUserInfoData();
  node()->dontDestroyOnLoad = true;
}

// ---- inbound ----

void ProjectData::ReceiveFromHost(std::string_view text) {
  NativeMessage message;
  std::string error;
  const bool parsed = !text.empty() && JsonReader::Read(text, message, &error);
  if (parsed && message.action == ACTION_SEND_INIT_DATA && message.data) HideInitToken(*message.data);
  if (Log::Enabled()) Log::Info("接收Native消息" + RedactTokens(text));
  if (!WebSocketClient::Instance() || text.empty()) return;
  if (!parsed) {
    Log::Error("host envelope is not valid: " + error);
    return;
  }
  if (IsEmpty(message.action)) return;
  const std::string& action = *message.action;
  const std::string data = message.data.value_or("");

  if (action == ACTION_SEND_INIT_DATA) {
    HandleInitData(data);
  } else if (action == ACTION_SEND_MSG_FROM_APP || action == ACTION_SEND_MSG_FROM_APP_NEW ||
             action == ACTION_SEND_ANSWER_FROM_APP || action == ACTION_SEND_REQUEST_DETAIL_FROM_APP ||
             action == ACTION_SEND_NORMAL_ANSWER || action == ACTION_SEND_BOTTOMTYPE_REQUEST_FROM_APP) {
    HandleQuestions(action, data);
  } else if (action == ACTION_SEND_UPVOTE_STATUS) {
    HandleUpvote(data);
  } else if (action == ACTION_SEND_PLAY_TEXT) {
    if (data.empty()) return;
    PlayTextData play;
    if (!ReadPayload(action, data, play)) return;
    if (auto* tts = TTSCore::Instance()) tts->SetCurrentPlay(play.messageId.value_or(""), play.text.value_or(""));
  } else if (action == ACTION_SEND_ON_AUDIO_INPUT) {
    HandleAudioInput(data);
  } else if (action == ACTION_SEND_SWITCH_INPUT_MODE) {
    HandleSwitchInputMode(data);
  } else if (action == ACTION_SEND_MUTE_STATUS) {
    if (data != "1" && data != "2") return;
    if (auto* tts = TTSCore::Instance()) tts->SetChatSound(data == "1");
  } else if (action == ACTION_NOTIFY_CHAT_VISIBLE_CHANGED) {
    if (!data.empty()) {
      if (auto* ui = UIMgr::Instance()) ui->ShowOrHideBtns(data);
    }
  } else if (action == ACTION_SEND_NETWORK_REACHABLE) {
    HandleNetworkReachable(data);
  } else if (action == ACTION_UNITY_PAGE_ON_TOP_LAYER) {
    if (auto* socket = WebSocketClient::Instance()) socket->SendGuide();
    VirtualHumanMgr::AnyUseClickAction.Raise(false);
  } else if (action == ACTION_SEND_CLOSE_TASK_DESC) {
    // The task card screen takes it once it exists.
  } else if (action == ACTION_NOTIFY_MESSAGE_UNREAD_CHANGED) {
    HandleUnreadChanged(data);
  } else if (action == ACTION_SEND_LOTTERY_ACTIVIT || action == ACTION_SEND_FREE_RADICAL_DETECTION_ACTIVIT) {
    // The top bar takes these once it exists.
  } else if (action == ACTION_SEND_WEIGHT_LOSS_ACTIVIT) {
    Log::Info("接收Native消息显示减肥营按钮");
  } else if (action == ACTION_SEND_OPEN_PAGE_CALLBACK) {
    // Accepted; no effect.
  }
}

void ProjectData::HideInitToken(const std::string& data) {
  WebSocketData init;
  if (!JsonReader::Read(data, init, nullptr)) return;
  const std::string token = init.userToken.value_or("");
  if (token != NO_LOGIN_TOKEN.get()) Log::AddSecret(token);
}

void ProjectData::HandleInitData(const std::string& data) {
  WebSocketData init;
  std::string error;
  const bool parsed = JsonReader::Read(data, init, &error);
  if (Log::Enabled()) {
    Log::Info("获取初始数据成功" + RedactTokens(data) + " userId:" + init.userId.value_or("") +
              " wsUrl:" + init.wsUrl.value_or(""));
  }
  if (!parsed) {
    Log::Error("native_send_init_data payload is not valid: " + error);
    return;
  }
  auto* socket = WebSocketClient::Instance();
  if (socket) {
    socket->userId = init.userId.value_or("");
    socket->deviceId = init.deviceId.value_or("");
  }
  deviceId = init.deviceId.value_or("");
  GetCurrentUserInfo(init.userId);
  if (socket) socket->address = init.wsUrl.value_or("");

  // A missing "userToken" counts as an empty one. A token applied now replaces one still held back
  // from an earlier start-up message: the host's latest word wins.
  const std::string token = init.userToken.value_or("");
  if (token.empty() || isloadfirst) {
    tempUsertoken.clear();
    UserToken(token);
  } else {
    tempUsertoken = token;
  }
  isloadfirst = true;

  BaseUrl(init.baseUrl.value_or(""));
  if (!baseUrl.empty()) {
    if (auto* tts = TTSCore::Instance()) tts->ToGetVoiceConf();
  }

  VirtualHumanMgr::isrighttolabor = !IsEmpty(init.conversionId);

  if (!IsEmpty(init.buildType) && *init.buildType != "debug") Log::SetEnabled(false);

  if (auto* human = VirtualHumanMgr::Instance()) human->IsReview(init.isReview);
}

std::vector<HostQuestion> ProjectData::PlanQuestions(std::string_view action, std::string_view data) {
  std::vector<HostQuestion> plan;
  if (data.empty()) return plan;
  if (action == ACTION_SEND_MSG_FROM_APP) {
    plan.push_back({std::string(data), std::nullopt, std::nullopt, false, ""});
  } else if (action == ACTION_SEND_MSG_FROM_APP_NEW) {
    MsgFromAppData msg;
    if (!ReadPayload(action, data, msg)) return plan;
    plan.push_back({msg.messageText, msg.questionId, std::nullopt, true, msg.questionId.value_or("")});
  } else if (action == ACTION_SEND_ANSWER_FROM_APP) {
    size_t start = 0;
    for (;;) {
      const size_t comma = data.find(',', start);
      plan.push_back({std::string(data.substr(start, comma - start)), std::nullopt, std::nullopt, false, ""});
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
  } else {
    RequestOtherMsgData request;
    if (!ReadPayload(action, data, request)) return plan;
    const std::string id = request.questionId.value_or("");
    HostQuestion q{std::nullopt, request.questionId, 0, true, id};
    if (action == ACTION_SEND_REQUEST_DETAIL_FROM_APP) {
      q.qaType = 1;
      q.countdownName = id + "_longAnswer";
    } else if (action == ACTION_SEND_NORMAL_ANSWER) {
      q.qaType = 2;
      q.countdownName = id + "_normalAnswer";
    } else if (request.bottomExtraType == 1) {
      q.qaType = 3;
      q.countdownName = id + "_chineseMedAnswer";
    } else if (request.bottomExtraType != 0) {
      q.countdown = false;
      q.countdownName.clear();
    }
    plan.push_back(std::move(q));
  }
  return plan;
}

void ProjectData::HandleQuestions(std::string_view action, const std::string& data) {
  const double received = engine::StageTrace::Now();
  if (action == ACTION_SEND_MSG_FROM_APP || action == ACTION_SEND_MSG_FROM_APP_NEW) {
    if (auto* human = VirtualHumanMgr::Instance()) human->StartReagainNotSayTimer();
  }
  StopSpeech();
  auto* socket = WebSocketClient::Instance();
  for (auto& q : PlanQuestions(action, data)) {
    if (!socket) return;
    if (action == ACTION_SEND_MSG_FROM_APP_NEW && q.questionId) {
      engine::StageTrace::Current().Start(*q.questionId, QuestionStages::Received, received);
    }
    if (q.qaType) {
      AiRecordqaTypeAnswer record;
      record.questionId = q.questionId;
      record.qaType = *q.qaType;
      socket->SendAIMessage<AiRecordqaTypeAnswer>(WSMsgType::SEND, record, "", false, q.countdown, q.countdownName, 0);
    } else {
      AiConsultationRecord record;
      record.content = q.content;
      record.questionId = q.questionId;
      socket->SendAIMessage<AiConsultationRecord>(WSMsgType::SEND, record, "", false, q.countdown, q.countdownName, 0);
    }
  }
}

void ProjectData::HandleAudioInput(const std::string& data) {
  // The user's voice input belongs to the avatar: without it the message means nothing.
  auto* animator = VessaAnimatorController::Instance();
  if (data.empty() || !animator) return;
  StopSpeech();
  auto* tts = TTSCore::Instance();
  auto* human = VirtualHumanMgr::Instance();
  if (data == "1") {
    if (tts) tts->SetChatSound(true);
    if (human) human->StarOrPauseNotSayTimer(true);
    animator->PlayAni(AnimationState::listen);
  } else {
    if (tts) tts->SetChatSound(false);
    animator->PlayAni(data == "0" ? AnimationState::think : AnimationState::idle);
    if (human) human->StarOrPauseNotSayTimer(false);
  }
}

void ProjectData::HandleSwitchInputMode(const std::string& data) {
  auto* animator = VessaAnimatorController::Instance();
  if (data.empty() || !animator) return;
  auto* human = VirtualHumanMgr::Instance();
  if (data == "2") {
    if (human) human->StarOrPauseNotSayTimer(true);
    animator->PlayAni(AnimationState::readylisten);
  } else {
    animator->PlayAni(AnimationState::idle);
    if (human) human->StarOrPauseNotSayTimer(false);
  }
}

void ProjectData::HandleUpvote(const std::string& data) {
  StopSpeech();
  UpvoteData upvote;
  if (!ReadPayload(ACTION_SEND_UPVOTE_STATUS, data, upvote)) return;
  if (upvote.upvoteStatus != "1") return;
  if (auto* tts = TTSCore::Instance()) tts->SetABCommonSoundResClip("点赞");
  SendNoticeCard("感谢您的点赞，我会更加努力的！", std::nullopt);
}

void ProjectData::HandleNetworkReachable(const std::string& data) {
  if (data.empty()) return;
  if (data == "1") {
    if (!userToken.empty()) {
      if (auto* socket = WebSocketClient::Instance()) socket->HeartCheckTimerOnComplete();
      if (userToken != NO_LOGIN_TOKEN.get()) {
        if (auto* network = HttpMessage::NetWorkMgr::Instance()) {
          network->QueryVirtualHuman();
          network->GetPhysicalExamOrderInfo();
        }
        if (auto* tts = TTSCore::Instance()) tts->ToGetVoiceConf();
      }
    }
  } else if (VirtualHumanMgr::isCtrlSendNetworkState) {
    if (auto* human = VirtualHumanMgr::Instance()) human->SendNetworkState(NetworkState::NetworkBroken, "");
    VirtualHumanMgr::isSendNetworkState = true;
  }
  VirtualHumanMgr::isCtrlSendNetworkState = false;
}

void ProjectData::HandleUnreadChanged(const std::string& data) {
  if (data.empty()) return;
  NativeMessageUnreadData unread;
  if (!ReadPayload(ACTION_NOTIFY_MESSAGE_UNREAD_CHANGED, data, unread)) return;
}

// ---- token and addresses ----

void ProjectData::BaseUrl(std::string value) {
  if (!value.empty() && value.back() != '/') value += '/';
  baseUrl = std::move(value);
}

void ProjectData::UserToken(std::string value) {
  const bool oldEmpty = userToken.empty();
  if (oldEmpty && value.empty()) {
    VirtualHumanMgr::UserTokenChangeAction.Raise(TokenState::NotLog);
  } else if (oldEmpty) {
    VirtualHumanMgr::isFirstWelcome = true;
    VirtualHumanMgr::firstGuideFlag = false;
    VirtualHumanMgr::UserTokenChangeAction.Raise(TokenState::ToConnectWs);
    WebSocketClient::guideAckDTO = std::nullopt;
  } else if (value.empty()) {
    VirtualHumanMgr::UserTokenChangeAction.Raise(TokenState::BreakConnectWs);
    VirtualHumanMgr::UserTokenChangeAction.Raise(TokenState::NotLog);
  }
  const bool realToken = !value.empty() && value != NO_LOGIN_TOKEN.get();
  if (realToken) Log::AddSecret(value);
  userToken = std::move(value);
  if (realToken) {
    if (auto* network = HttpMessage::NetWorkMgr::Instance()) {
      network->QueryVirtualHuman();
      network->GetPhysicalExamOrderInfo();
    }
  }
}

void ProjectData::FirstLoadToDo() {
  if (!isSendLoadingFinished) {
    SendLoadingFinished();
    isSendLoadingFinished = true;
  }
  if (!tempUsertoken.empty()) {
    UserToken(tempUsertoken);
    tempUsertoken.clear();
  }
}

// ---- outbound ----

std::string ProjectData::SendMessage(const std::string& action, const std::string& data) {
  nativeMessage.action = action;
  nativeMessage.data = data;
  return JsonWriter::Write(nativeMessage);
}

void ProjectData::SendToAndroidHost(const std::string& text) {
  if (text.empty()) return;
  if (Log::Enabled()) Log::Info("发送Native消息" + RedactTokens(text));
  std::string error;
  if (!engine::HostLink::Send(text, &error)) Log::Error(error);
}

std::string ProjectData::SendToIosHost(const std::string&) { return ""; }

void ProjectData::SendGetInitdata() { SendToAndroidHost(SendMessage(ACTION_GET_INIT_DATA, "")); }

void ProjectData::SendLoadingFinished() { SendToAndroidHost(SendMessage(ACTION_ON_RECEIVED_LOADING_FINISHED, "")); }

void ProjectData::SendOpenNativePage(const std::string& pageName, const std::string& data) {
  VirtualHumanMgr::isIdleEventClick = false;
  OpenNativePageData page;
  page.pageName = pageName;
  page.data = data;
  SendToAndroidHost(SendMessage(ACTION_OPEN_NATIVE_PAGE, JsonWriter::Write(page)));
}

void ProjectData::SendControlNavigationBar(const std::string& data) {
  SendToAndroidHost(SendMessage(ACTION_ON_CONTROL_NAVIGATIONBAR, data));
}

void ProjectData::SendMsgToApp(const std::string& messageType, const std::string& data) {
  nativeData.messageType = messageType;
  nativeData.data = data;
  SendToAndroidHost(SendMessage(ACTION_SEND_MSG_TO_APP, JsonWriter::Write(nativeData)));
}

void ProjectData::SendTextCardToApp(std::initializer_list<std::string_view> escapedCard) {
  // The envelope of an empty card ends in the card's two escaped quotes and the closings "}\"}";
  // the card goes between those quotes.
  static const std::string emptyEnvelope = [] {
    NativeData card;
    card.messageType = native_text;
    card.data = std::string();
    NativeMessage message;
    message.action = ACTION_SEND_MSG_TO_APP;
    message.data = JsonWriter::Write(card);
    return JsonWriter::Write(message);
  }();
  static constexpr std::string_view kClosing = "\\\"}\"}";
  const std::string_view head = std::string_view(emptyEnvelope).substr(0, emptyEnvelope.size() - kClosing.size());
  size_t size = emptyEnvelope.size();
  for (std::string_view part : escapedCard) size += part.size();
  textCardEnvelope.clear();
  textCardEnvelope.reserve(size);
  textCardEnvelope += head;
  for (std::string_view part : escapedCard) textCardEnvelope += part;
  textCardEnvelope += kClosing;
  SendToAndroidHost(textCardEnvelope);
}

void ProjectData::SendNoticeCard(const std::string& content, const std::optional<std::string>& questionId) {
  TextNativeData card;
  card.content = content;
  card.messageId = Tool::Util::CommonMethod::GetUUID();
  card.questionId = questionId;
  card.needShowDetail = "2";
  card.needShowNorAnswer = "2";
  card.needShowLike = "2";
  card.needShowPlayBtn = "2";
  card.healthLabel = "";
  SendMsgToApp(native_text, JsonWriter::Write(card));
}

void ProjectData::SendOpenTaskDesc(const std::string& data) { SendToAndroidHost(SendMessage(ACTION_OPEN_TASK_DESC, data)); }

void ProjectData::SendPlayStatusChanged(const std::string& messageId, const std::string& playStatus) {
  PlayStatusChanged status;
  status.messageId = messageId;
  status.playStatus = playStatus;
  SendToAndroidHost(SendMessage(on_received_play_status_changed, JsonWriter::Write(status)));
}

// ---- background ----

void ProjectData::OnApplicationPause(bool paused) {
  if (VirtualHumanMgr::isDressup) return;
  if (paused) {
    GoToBackground();
  } else {
    ReturnFromBackground();
  }
}

void ProjectData::GoToBackground() {
  ispause = true;
  auto* human = VirtualHumanMgr::Instance();
  if (human) human->DestorySilentTimer();
  VirtualHumanMgr::isCtrlSendNetworkState = true;
  if (human) human->StarOrPauseNotSayTimer(true);
  StopSpeech();
  Log::Info("程序暂停");
}

void ProjectData::ReturnFromBackground() {
  if (!ispause) return;
  ispause = false;
  auto* human = VirtualHumanMgr::Instance();
  if (human) human->StarOrPauseNotSayTimer(false);
  if (auto* animator = VessaAnimatorController::Instance()) animator->PlayAni(AnimationState::idle);
  if (!userToken.empty()) {
    if (auto* socket = WebSocketClient::Instance()) {
      socket->HeartCheckTimerOnComplete();
      if (socket->State() == WebSocketClient::State_t::Open) socket->SendGuide();
    }
    if (userToken != NO_LOGIN_TOKEN.get()) {
      if (auto* network = HttpMessage::NetWorkMgr::Instance()) network->GetPhysicalExamOrderInfo();
    }
  } else if (!(human && human->IsChat())) {
    UIMgr::ShowUIFormsAction.Raise("LoginUIForms");
  }
  Log::Info("程序恢复");
}

// ---- profiles ----

void ProjectData::GetLocalUserInfoData() {
  UserInfoDic.clear();
  std::string stored;
  if (!LoadStoredProfiles(stored)) return;
  std::map<std::string, std::string> map;
  std::string error;
  if (!JsonReader::Read(stored, map, &error)) {
    Log::Error("stored profiles are not valid: " + error);
    return;
  }
  UserInfoDic = std::move(map);
}

void ProjectData::GetCurrentUserInfo(const std::optional<std::string>& userIdIn) {
  const std::string userId = userIdIn.value_or("");
  auto found = UserInfoDic.find(userId);
  if (found != UserInfoDic.end()) {
    auto profile = std::make_shared<UserInfo>();
    std::string error;
    if (!JsonReader::Read(found->second, *profile, &error)) {
      // The current profile stays; the avatar is dressed all the same, so loading still ends.
      Log::Error("stored profile of " + userId + " is not valid: " + error);
      DressAvatar();
      return;
    }
    m_UserInfo = profile;
  } else {
    m_UserInfo = std::make_shared<UserInfo>(userId, StringConstants::defaultName, kDefaultCloth,
                                            StringConstants::GentleVoiceStyle);
    SaveLocalData(userId);
  }
  DressAvatar();
}

void ProjectData::SaveLocalData(const std::string& userId) {
  if (const auto& profile = m_UserInfo.get()) SaveProfile(userId, *profile);
}

void ProjectData::SaveLocalData(const UserInfo& profile) { SaveProfile(profile.UserId().value_or(""), profile); }

void ProjectData::SaveProfile(const std::string& userId, const UserInfo& profile) {
  UserInfoDic[userId] = JsonWriter::Write(profile);
  StoreProfiles(JsonWriter::Write(UserInfoDic));
}

// ---- log redaction ----

std::string ProjectData::RedactTokens(std::string_view text) { return TokenRedaction::Redact(text); }

bool ProjectData::LoadStoredProfiles(std::string& json) {
  auto stored = engine::Stores::Save().Get("UserInfoDic");
  if (!stored) return false;
  json = std::move(*stored);
  return true;
}

// A failed write is logged by the store; the map keeps the entry and the next save writes it again.
void ProjectData::StoreProfiles(const std::string& json) { engine::Stores::Save().Set("UserInfoDic", json); }
