// The backend API's single point of contact: one request operation per endpoint, the common
// request path (reachability, the request as a frame task, reply parsing, the result-code rules and
// the error step) and one static event per result. Every call runs in its own frame task, side by
// side with the others; stopping the task or destroying this component cancels its request.
// Main thread only.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "foundation/ComponentSingleton.h"
#include "http/BaseHttpCallBackMessage.h"
#include "http/BaseHttpMessage.h"
#include "http/GetHealthManagerCallBackMessage.h"
#include "http/GetHealthMgeSchemeCallBackMessage.h"
#include "http/GetPhysicalExamInfoCallBackMessage.h"
#include "http/GetTodayRecommendCallBackMessage.h"
#include "http/GetVoiceConfCallBackMessage.h"
#include "http/QueryVirtualHumanCallBackMessage.h"
#include "http/UpdateVirtualHumanCallBackMessage.h"
#include "http/VoiceConfData.h"
#include "platform/Event.h"
#include "platform/Task.h"
#include "platform/json/JsonReader.h"
#include <boost/json/value.hpp>
#include "screens/InAuditClickType.h"

namespace HttpMessage {

class NetWorkMgr : public Tool::Util::ComponentSingleton<NetWorkMgr> {
 public:
  using Callback = std::function<void(bool success, const std::string& text)>;

  // The speech settings arrived; an empty value when the reply carried none.
  inline static engine::StaticEvent<void(const std::optional<VoiceConfData>&)> GetVoiceConfAction;
  inline static engine::StaticEvent<void(const UserTaskStatusDTO&)> GetHealthMgeSchemeAction;
  inline static engine::StaticEvent<void(const TodayRecommendCallBackData&)> GetTodayRecommendAction;
  inline static engine::StaticEvent<void()> UpdateVirtualHumanSucceedAction;
  inline static engine::StaticEvent<void()> UpdateVirtualHumanFailAction;
  // The booking's reservation id; "" when the user has none.
  inline static engine::StaticEvent<void(const std::string&)> GetPhysicalExamOrderInfoAction;
  inline static engine::StaticEvent<void(bool)> GetHealthManagerAction;

  // The text of the no-network tip, and the common clip played with it.
  static constexpr const char* kNetworkErrorTip = "您好，当前手机网络异常，无法进行服务，请稍后再试。";
  static constexpr const char* kNetworkErrorClip = "无网络";
  // The result code of a refusal that shows no tip.
  static constexpr int32_t kRefusedCode = 87421;

  // Bounds of one request: the whole exchange, and the reply's size.
  std::chrono::milliseconds requestTimeout{15000};
  std::size_t maxReplyBytes = 8u * 1024u * 1024u;

  // ---- request operations ----

  // Sends nothing: the speech part keeps its configured settings until a GetVoiceConfAction brings
  // others.
  void GetVoiceConf();
  // One status check at a time: dropped while another is pending.
  void GetHealthMgeSchemeState(InAuditClickType kind);
  void GetTodayRecommendTopic();
  void QueryVirtualHuman();
  void UpdateVirtualHuman(const std::string& name);
  void GetPhysicalExamOrderInfo();
  void GetHealthManager();

  // ---- the request path ----

  // Runs one call answered by a reply record T. `finished` runs once when the call has ended,
  // whatever its outcome (also when it is refused, or abandoned with this component).
  template <class T>
  void DoHttp(const BaseHttpMessage& httpMessage, std::function<void()> finished = {});
  // Starts the request's frame task; `callback(success, text)` runs unless the request succeeded
  // with an empty body. A message whose header names or values hold CR, LF or NUL is refused with a
  // log line: they would end the header and add others of their own.
  void DoGetOrPost(const BaseHttpMessage& httpMessage, Callback callback, std::function<void()> finished = {});
  // The common error step: the no-network tip and clip (not over a chat, the silent-period screen
  // or a network tip already shown), and the pending status check released.
  void HttpErrorTodo();
  // Requests whose frame task has not ended yet.
  int CallsInFlight() const { return callsInFlight_; }

  // Parses one reply text as a T and applies the result-code rules; what the request path does with
  // a reply that arrived with a body. `requestUserId` is the user the request was made for.
  template <class T>
  void OnReply(const std::string& content, const std::string& requestUserId);

  // Ends every call still running (their pending status check is released) while this component is
  // whole.
  void OnDestroy() override;

  // ---- reply handlers (code 0) ----

  void GetVoiceConfHandler(const GetVoiceConfCallBackMessage& reply);
  void GetHealthMgeSchemeStateHandler(const GetHealthMgeSchemeCallBackMessage& reply);
  void GetTodayRecommendHandler(const GetTodayRecommendCallBackMessage& reply);
  void QueryVirtualHumanHandler(const QueryVirtualHumanCallBackMessage& reply);
  void UpdateVirtualHumanHandler(const UpdateVirtualHumanCallBackMessage& reply);
  void GetPhysicalExamOrderInfoHandler(const GetPhysicalExamInfoCallBackMessage& reply);
  void GetHealthManagerHandler(const GetHealthManagerCallBackMessage& reply);

 private:
  engine::Task Request(std::string url, std::string method, BaseHttpMessage::HeaderList headers, std::string body,
                       Callback callback, std::function<void()> finished);
  // False (after the no-network steps) when the device reports no internet.
  bool Reachable();
  // Logs the reply with its secrets masked.
  static void LogContent(const std::string& content);
  // A reply without a result code is no answer at all (not a success).
  static bool HasCode(const boost::json::value& document, std::string& error);
  static void LogInvalidReply(MessageType type, const std::string& error);
  // The rules for a parsed reply: distribute on 0, refusal events on 87421, error step otherwise.
  void OnCode(const BaseHttpCallBackMessage& reply);
  // The id of the current user's profile, "" when none.
  static std::string CurrentUserId();

  // Counts status checks, so that one that ends releases only its own pending kind.
  uint64_t statusCheckSerial_ = 0;
  int callsInFlight_ = 0;
};

template <class T>
void NetWorkMgr::OnReply(const std::string& content, const std::string& requestUserId) {
  LogContent(content);
  T reply;
  std::string error;
  boost::json::value document;
  if (!engine::JsonReader::Parse(content, document, &error) || !HasCode(document, error) ||
      !engine::JsonReader::ReadValue(document, reply, &error)) {
    LogInvalidReply(reply.MessageType(), error);
    return;
  }
  reply.requestUserId = requestUserId;
  OnCode(reply);
}

template <class T>
void NetWorkMgr::DoHttp(const BaseHttpMessage& httpMessage, std::function<void()> finished) {
  if (!Reachable()) {
    if (finished) finished();
    return;
  }
  const std::string userId = CurrentUserId();
  DoGetOrPost(
      httpMessage,
      [this, userId](bool success, const std::string& content) {
        if (!success) {
          HttpErrorTodo();
          return;
        }
        if (content.empty()) return;
        OnReply<T>(content, userId);
      },
      std::move(finished));
}

}  // namespace HttpMessage
