// The conversation socket client: opens the one connection to the conversation server, announces
// the user on every open, keeps the line alive with a heartbeat that expects an answer, reconnects
// once when an answer is missing, hands replies to the dispatcher, guards each question with a
// reply countdown, and builds and sends every outgoing message. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include <boost/json/value.hpp>

#include "conversation/AIData.h"
#include "conversation/AiConsultationRecord.h"
#include "conversation/GuideAckDTO.h"
#include "foundation/ATimer.h"
#include "foundation/ComponentSingleton.h"
#include "platform/Handle.h"
#include "platform/ResetList.h"
#include "platform/Subscription.h"
#include "platform/Task.h"
#include "platform/json/JsonWriter.h"
#include "platform/net/WebSocket.h"

class WebSocketClient : public Tool::Util::ComponentSingleton<WebSocketClient>, private engine::WebSocketListener {
 public:
  using State_t = engine::WebSocketState;

  std::string address;
  std::string userId;
  std::string deviceId;
  inline static engine::Resettable<std::string> replyId{std::string()};
  inline static engine::Resettable<std::optional<GuideAckDTO>> guideAckDTO{std::nullopt};
  std::unique_ptr<engine::WebSocket> socket;
  State_t state = State_t::Closed;
  bool lockReconnect = false;
  engine::Handle<Tool::Util::ATimer> m_HeartCheckTimer;
  engine::Handle<Tool::Util::ATimer> m_ClientPingTimer;
  engine::TaskId _reconnectCor = 0;
  boost::json::value data;
  AIData msgData;

  void Connect();
  // The connection's ready state (Closed without a socket); also kept in `state`.
  State_t State();
  // Sent only while open; otherwise dropped.
  void Send(const std::string& text);
  void SendBytes(const std::string& bytes);
  void SendConnect();
  void SendHeartBeat();
  void HeartCheckTimerOnComplete();
  void ReConnect();
  void CreatTenSecondCountDown(const std::string& aTimerName);
  void RemoveTenSecondCountDown(const std::string& aTimerName);
  std::map<std::string, engine::Handle<Tool::Util::ATimer>>& ChatCountdownDic() { return chatCountdownDic; }
  void CloseScoket();

  // Builds, sends and remembers one message; without a record a plain one is made.
  template <class Record = AiConsultationRecord>
  void SendAIMessage(int msgType, std::optional<Record> aiConsultationRecord, const std::string& replyId_,
                     bool firstGuideFlag, bool iscreatcountdown, const std::string& questionId,
                     int silentCardType) {
    if (!HasToken()) return;
    Record record = aiConsultationRecord ? std::move(*aiConsultationRecord) : Record{};
    record.userId = userId;
    record.deviceId = deviceId;
    SendPrepared(msgType, engine::JsonWriter::Write(record), replyId_, firstGuideFlag, iscreatcountdown, questionId,
                 silentCardType);
  }
  void SendAIMessage(int msgType, const std::string& replyId_, bool firstGuideFlag, bool iscreatcountdown,
                     const std::string& questionId, int silentCardType) {
    SendAIMessage<AiConsultationRecord>(msgType, std::nullopt, replyId_, firstGuideFlag, iscreatcountdown, questionId,
                                        silentCardType);
  }
  void SendGuide();
  void SendGuideFinish(bool isCloseUI);
  // One text frame from the server, as the message handler receives it.
  void HandleText(const std::string& text);

  void OnDestroy() override;
  void OnApplicationQuit() override;

 private:
  static bool HasToken();
  void SendPrepared(int msgType, std::string recordJson, const std::string& replyId_, bool firstGuideFlag,
                    bool iscreatcountdown, const std::string& questionId, int silentCardType);
  void OnOpen() override;
  void OnMessage(const engine::WebSocketMessage& message) override;
  void OnClose(uint16_t code, const std::string& reason) override;
  void OnError(const std::string& message) override;
  void ClientPingTimerOnComplete();
  void CloseSocketIfOpen();
  engine::Task ReconnectTask();

  std::map<std::string, engine::Handle<Tool::Util::ATimer>> chatCountdownDic;
  engine::Subscription socketSub_;
  // The connection whose heartbeat the answer watch waits for (0: none was open when it was armed).
  uint64_t watchedConnection_ = 0;
};
