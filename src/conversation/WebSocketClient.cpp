#include "conversation/WebSocketClient.h"

#include "avatar/VirtualHumanMgr.h"
#include "bridge/ProjectData.h"
#include "bridge/TextNativeData.h"
#include "conversation/ClientToAIMessageMgr.h"
#include "conversation/MsgDataType.h"
#include "conversation/WSMsgType.h"
#include "foundation/CommonMethod.h"
#include "foundation/QuestionStages.h"
#include "platform/Log.h"
#include "platform/json/JsonInteger.h"
#include "platform/json/JsonReader.h"
#include "platform/net/IoThread.h"
#include "platform/trace/StageTrace.h"
#include "replies/SocketMsgDistribute.h"
#include "screens/UIMgr.h"
#include "screens/UITopForms.h"
#include "speech/TTSCore.h"

using engine::Log;
using Tool::Util::ATimer;
using Tool::Util::QuestionStages;

namespace {

constexpr const char* kWaitingText = "正在加载...就像健康生活一样，需要一点时间";

// The address without its query, which may carry credentials.
std::string WithoutQuery(const std::string& url) { return url.substr(0, url.find('?')); }

}  // namespace

bool WebSocketClient::HasToken() {
  auto* data = ProjectData::Instance();
  return data && !data->UserToken().empty();
}

WebSocketClient::State_t WebSocketClient::State() {
  state = socket ? socket->state() : State_t::Closed;
  return state;
}

void WebSocketClient::Connect() {
  Log::Info("Send Connect");
  auto* io = engine::IoThread::Current();
  if (!io) {
    Log::Error("no network thread: the conversation socket cannot connect");
    return;
  }
  // The earlier connection object is dropped; its later events no longer reach these handlers.
  socket = std::make_unique<engine::WebSocket>(*io, address);
  socketSub_ = socket->Listen(*this);
  socket->Connect();
}

void WebSocketClient::Send(const std::string& text) {
  if (State() != State_t::Open) return;
  socket->Send(text);
}

void WebSocketClient::SendBytes(const std::string& bytes) {
  if (State() != State_t::Open) return;
  socket->SendBinary(bytes);
}

void WebSocketClient::OnOpen() {
  Log::Info("Connected: " + WithoutQuery(address));
  VirtualHumanMgr::repeatGuideFlag = false;
  if (VirtualHumanMgr::isSendNetworkState) {
    if (auto* human = VirtualHumanMgr::Instance()) human->SendNetworkState(NetworkState::NetworkReconnect, "");
    VirtualHumanMgr::isSendNetworkState = false;
    VirtualHumanMgr::isCtrlSendNetworkState = false;
  }
  SendConnect();
  engine::Handle<WebSocketClient> self(this);
  ATimer::StartOrRestart(m_HeartCheckTimer, "HeartCheckTimer", *this, 5, true, false, [self] {
    if (self) self->HeartCheckTimerOnComplete();
  });
}

void WebSocketClient::OnMessage(const engine::WebSocketMessage& message) {
  if (message.binary) {
    // Frames may be large and are not text: the line is built only when it is written, from a hex
    // prefix.
    if (Log::Enabled()) {
      Log::Info("Receive Bytes (" + std::to_string(message.data.size()) + "): " +
                engine::WebSocket::HexPrefix(message.data));
    }
    return;
  }
  HandleText(message.data);
}

void WebSocketClient::HandleText(const std::string& text) {
  if (Log::Enabled()) Log::Info("Receive: " + text);
  std::string error;
  boost::json::value parsed;
  if (!engine::JsonReader::Parse(text, parsed, &error)) {
    Log::Error("conversation frame is not valid JSON: " + error);
    return;
  }
  data = std::move(parsed);
  const auto* object = data.if_object();
  if (!object) {
    Log::Error("conversation frame is not a JSON object");
    return;
  }
  const auto* typeValue = object->if_contains("msgType");
  if (!typeValue) return;
  // A JSON integer, an integral double or a text holding a decimal integer.
  int msgType = 0;
  if (engine::JsonInteger::Read(*typeValue, msgType, true) != engine::JsonInteger::Outcome::Ok) {
    Log::Error("conversation frame has a msgType that is not an integer");
    return;
  }
  if (msgType == WSMsgType::KEEP_ALIVE) {
    if (m_ClientPingTimer) m_ClientPingTimer->InterruptTimer();
    return;
  }
  if (!HasToken() || VirtualHumanMgr::isDressup) {
    Log::Info("接受消息return不处理");
    return;
  }
  // The dispatcher may close this client; keep a handle to notice.
  engine::Handle<WebSocketClient> self(this);
  SocketMsgDistribute::Instance().Distribute(msgType, data);
  if (!self) return;
  if (auto* human = VirtualHumanMgr::Instance()) human->StartReagainNotSayTimer();
}

void WebSocketClient::OnClose(uint16_t code, const std::string& reason) {
  Log::Info("Closed: StatusCode: " + std::to_string(code) + ", Reason: " + reason);
}

void WebSocketClient::OnError(const std::string& message) {
  Log::Info("Error: " + message);
  if (!VirtualHumanMgr::isSendNetworkState && !VirtualHumanMgr::isCtrlSendNetworkState) {
    if (auto* human = VirtualHumanMgr::Instance()) human->SendNetworkState(NetworkState::NetworkBroken, "");
    VirtualHumanMgr::isSendNetworkState = true;
  }
}

void WebSocketClient::SendConnect() {
  SendAIMessage(WSMsgType::CONNECT, "", false, false, "", 0);
  ClientToAIMessageMgr::Instance().ClientSendUserSwitchChatMessage(MsgDataType::MType_UserOnline);
}

void WebSocketClient::SendHeartBeat() { SendAIMessage(WSMsgType::KEEP_ALIVE, "", false, false, "", 0); }

void WebSocketClient::HeartCheckTimerOnComplete() {
  // An attempt still opening gets no heartbeat, so nothing is owed: its open restarts the heartbeat,
  // and an answer watch armed now would close the fresh connection.
  if (socket && socket->state() == State_t::Connecting) return;
  SendHeartBeat();
  watchedConnection_ = State() == State_t::Open ? socket->id() : 0;
  engine::Handle<WebSocketClient> self(this);
  ATimer::StartOrRestart(m_ClientPingTimer, "ClientPingTimer", *this, 2, true, false, [self] {
    if (self) self->ClientPingTimerOnComplete();
  });
}

void WebSocketClient::ClientPingTimerOnComplete() {
  // A connection made after the heartbeat went out (a login in between) owes no answer: the watch
  // stops and the connection stays; its own open restarted the heartbeat.
  const State_t now = State();
  if ((now == State_t::Open || now == State_t::Connecting) && socket->id() != watchedConnection_) {
    if (m_ClientPingTimer) m_ClientPingTimer->InterruptTimer();
    return;
  }
  if (m_HeartCheckTimer) m_HeartCheckTimer->InterruptTimer();
  if (m_ClientPingTimer) m_ClientPingTimer->InterruptTimer();
  CloseSocketIfOpen();
  ReConnect();
}

void WebSocketClient::CloseSocketIfOpen() {
  if (socket && socket->state() != State_t::Closed) socket->Close();
}

void WebSocketClient::ReConnect() {
  if (lockReconnect) return;
  Log::Info("ReConnect");
  lockReconnect = true;
  _reconnectCor = StartTask(ReconnectTask());
}

engine::Task WebSocketClient::ReconnectTask() {
  Connect();
  co_await engine::WaitSeconds(1);
  lockReconnect = false;
  _reconnectCor = 0;
}

void WebSocketClient::CreatTenSecondCountDown(const std::string& aTimerName) {
  if (aTimerName.empty()) return;
  // The same question asked again while its countdown runs restarts that countdown, so the user
  // gets one waiting card, 30 seconds after the latest asking.
  engine::Handle<WebSocketClient> self(this);
  auto onCompleted = [self, aTimerName] {
    if (!self) return;
    self->chatCountdownDic.erase(aTimerName);
    auto* human = VirtualHumanMgr::Instance();
    if (human && human->IsChat()) {
      if (auto* tts = WebTTS::TTSCore::Instance()) {
        tts->StopVoiceToInit();
        tts->SetABCommonSoundResClip("问答兜底");
      }
    }
    if (auto* data = ProjectData::Instance()) data->SendNoticeCard(kWaitingText, aTimerName);
  };
  if (!ATimer::StartOrRestart(chatCountdownDic[aTimerName], aTimerName, *this, 30, false, true, onCompleted)) {
    chatCountdownDic.erase(aTimerName);
  }
}

void WebSocketClient::RemoveTenSecondCountDown(const std::string& aTimerName) {
  if (aTimerName.empty()) return;
  auto it = chatCountdownDic.find(aTimerName);
  if (it == chatCountdownDic.end()) return;
  engine::Handle<ATimer> timer = it->second;
  chatCountdownDic.erase(it);
  if (ATimer* live = ATimer::Live(timer)) live->pauseTimer();
  if (timer) engine().Destroy(timer->node());
}

void WebSocketClient::CloseScoket() {
  if (m_HeartCheckTimer) m_HeartCheckTimer->InterruptTimer();
  if (m_ClientPingTimer) m_ClientPingTimer->InterruptTimer();
  if (_reconnectCor != 0) {
    StopTask(_reconnectCor);
    _reconnectCor = 0;
    lockReconnect = false;
  }
  CloseSocketIfOpen();
}

void WebSocketClient::OnApplicationQuit() { CloseSocketIfOpen(); }

void WebSocketClient::OnDestroy() {
  socketSub_.Reset();
  socket.reset();
  ComponentSingleton<WebSocketClient>::OnDestroy();
}

void WebSocketClient::SendPrepared(int msgType, std::string recordJson, const std::string& replyId_,
                                   bool firstGuideFlag, bool iscreatcountdown, const std::string& questionId,
                                   int silentCardType) {
  msgData = AIData{};
  msgData.msgType = msgType;
  msgData.replyId = replyId_;
  msgData.firstGuideFlag = firstGuideFlag;
  msgData.silentCardType = silentCardType;
  msgData.aiVersion = "1.0.0";
  msgData.aiConsultationRecord.text = std::move(recordJson);
  if (msgType == WSMsgType::MSG_GUIDE) {
    msgData.professionalMessageNum = UITopForms::m_HealthManagerUnreadMsg;
    msgData.guideAckDTO = guideAckDTO.get();
    if (State() == State_t::Open) {
      VirtualHumanMgr::isIdleEventClick = false;
      if (auto* human = VirtualHumanMgr::Instance()) human->CreatIdleEventClickTimer();
    }
  }
  if (msgType == WSMsgType::SEND) {
    if (const auto& profile = ProjectData::m_UserInfo.get()) {
      msgData.virtualHumanName = profile->UserName();
      msgData.langType = profile->VoiceStyle();
    }
    if (State() != State_t::Open) {
      if (auto* human = VirtualHumanMgr::Instance()) human->SendNetworkState(NetworkState::NetworkBroken, questionId);
    } else if (iscreatcountdown && !questionId.empty()) {
      CreatTenSecondCountDown(questionId);
    }
  }
  const std::string text = engine::JsonWriter::Write(msgData);
  const bool open = State() == State_t::Open;
  Send(text);
  // A question's countdown is named by its id: the trace ties the frame to the question.
  if (open && msgType == WSMsgType::SEND) engine::StageTrace::MarkNow(questionId, QuestionStages::Sent);
  if (Log::Enabled()) Log::Info("SendMessage: " + text);
}

void WebSocketClient::SendGuide() {
  auto* human = VirtualHumanMgr::Instance();
  if ((human && human->IsChat()) || VirtualHumanMgr::isDressup || UIMgr::m_CurrentUIForms.get() == "SilentUIForms") {
    return;
  }
  if (VirtualHumanMgr::firstGuideFlag) {
    SendAIMessage(WSMsgType::MSG_GUIDE, "", true, false, "", 0);
    VirtualHumanMgr::firstGuideFlag = false;
  } else {
    SendAIMessage(WSMsgType::MSG_GUIDE, "", false, false, "", 0);
  }
}

void WebSocketClient::SendGuideFinish(bool isCloseUI) {
  if (isCloseUI) UIMgr::CloseUIFormsAction.Raise(true);
  if (!replyId.get().empty()) {
    SendAIMessage(WSMsgType::TIME_GUIDE_FINISH, replyId.get(), false, false, "", 0);
    replyId = std::string();
  }
  guideAckDTO = std::nullopt;
}
