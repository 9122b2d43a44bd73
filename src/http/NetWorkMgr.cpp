#include "http/NetWorkMgr.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "avatar/VirtualHumanMgr.h"
#include "bridge/ProjectData.h"
#include "bridge/TokenRedaction.h"
#include "foundation/CommonMethod.h"
#include "http/GetHealthManagerMessage.h"
#include "http/GetHealthMgeSchemeMessage.h"
#include "http/GetPhysicalExamInfoMessage.h"
#include "http/GetTodayRecommendMessage.h"
#include "http/HTTPDistribute.h"
#include "http/QueryVirtualHumanMessage.h"
#include "http/UpdateVirtualHumanMessage.h"
#include "platform/Log.h"
#include "platform/net/IoThread.h"
#include "platform/net/WebRequest.h"
#include "screens/UIMgr.h"
#include "screens/UITopForms.h"
#include "speech/TTSCore.h"

namespace HttpMessage {

using engine::Log;

namespace {

// Reply members whose values never reach the log: the user token and the speech account values.
constexpr std::string_view kSecretMembers[] = {"usertoken", "appid", "apisecret", "apikey"};

bool HoldsLineBreakOrNul(const std::string& text) { return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos; }

// Runs an action when the frame task that holds it ends, however it ends.
class AtEnd {
 public:
  explicit AtEnd(std::function<void()> action) : action_(std::move(action)) {}
  ~AtEnd() {
    if (action_) action_();
  }
  AtEnd(const AtEnd&) = delete;
  AtEnd& operator=(const AtEnd&) = delete;

 private:
  std::function<void()> action_;
};

}  // namespace

void NetWorkMgr::OnDestroy() {
  StopAllTasks();
  ComponentSingleton<NetWorkMgr>::OnDestroy();
}

// ---- request operations ----

void NetWorkMgr::GetVoiceConf() {}

void NetWorkMgr::GetHealthMgeSchemeState(InAuditClickType kind) {
  if (UITopForms::m_InAuditClickType.get() != InAuditClickType::None) return;
  UITopForms::m_InAuditClickType = kind;
  const uint64_t serial = ++statusCheckSerial_;
  // The pending kind belongs to this check until it ends; whatever the outcome, a new check can
  // then be made. A check that ends after another one took over leaves the newer one alone.
  DoHttp<GetHealthMgeSchemeCallBackMessage>(GetHealthMgeSchemeMessage(), [this, serial] {
    if (serial == statusCheckSerial_) UITopForms::m_InAuditClickType = InAuditClickType::None;
  });
}

void NetWorkMgr::GetTodayRecommendTopic() { DoHttp<GetTodayRecommendCallBackMessage>(GetTodayRecommendMessage()); }

void NetWorkMgr::QueryVirtualHuman() { DoHttp<QueryVirtualHumanCallBackMessage>(QueryVirtualHumanMessage()); }

void NetWorkMgr::UpdateVirtualHuman(const std::string& name) {
  DoHttp<UpdateVirtualHumanCallBackMessage>(UpdateVirtualHumanMessage(name));
}

void NetWorkMgr::GetPhysicalExamOrderInfo() {
  DoHttp<GetPhysicalExamInfoCallBackMessage>(GetPhysicalExamInfoMessage());
}

void NetWorkMgr::GetHealthManager() { DoHttp<GetHealthManagerCallBackMessage>(GetHealthManagerMessage()); }

// ---- the request path ----

bool NetWorkMgr::Reachable() {
  if (Tool::Util::CommonMethod::IsHaveNet()) return true;
  VirtualHumanMgr::isSendNetworkState = true;
  HttpErrorTodo();
  return false;
}

void NetWorkMgr::DoGetOrPost(const BaseHttpMessage& httpMessage, Callback callback, std::function<void()> finished) {
  const bool badHeader = std::any_of(httpMessage.headers.begin(), httpMessage.headers.end(), [](const auto& header) {
    return HoldsLineBreakOrNul(header.first) || HoldsLineBreakOrNul(header.second);
  });
  if (badHeader) {
    Log::Error("request " + httpMessage.path() + " refused: a header holds CR, LF or NUL");
    if (finished) finished();
    return;
  }
  const auto* data = ProjectData::Instance();
  if (!data || data->BaseUrl().empty()) {
    // Not a network failure: the host has not said where the backend is, so there is nowhere to ask.
    Log::Error("no backend address yet: request " + httpMessage.path() + " not sent");
    if (finished) finished();
    return;
  }
  std::string url = data->BaseUrl() + httpMessage.path();
  ++callsInFlight_;
  StartTask(Request(std::move(url), httpMessage.MethodName(), httpMessage.headers, httpMessage.ToBodyString(),
                    std::move(callback), std::move(finished)));
}

engine::Task NetWorkMgr::Request(std::string url, std::string method, BaseHttpMessage::HeaderList headers,
                                 std::string body, Callback callback, std::function<void()> finished) {
  const AtEnd atEnd([this, finished = std::move(finished)] {
    --callsInFlight_;
    if (finished) finished();
  });
  Log::Info("parameters:" + body + " url:" + url + " webMethod:" + method);
  auto* io = engine::IoThread::Current();
  if (!io) {
    // A runtime without its network thread cannot send anything; that is no network failure either.
    Log::Error("no network thread: request " + url + " not sent");
    co_return;
  }
  engine::WebRequestOptions options;
  options.timeout = requestTimeout;
  options.maxResponseBytes = maxReplyBytes;
  // Dropped with the task, which cancels the request if it is still running.
  engine::WebRequest request(*io, method, url, options);
  for (auto& [name, value] : headers) request.SetRequestHeader(std::move(name), std::move(value));
  if (method == "POST" && !body.empty()) request.SetBody(std::move(body));
  request.Send();
  co_await request.Wait();
  if (request.result() != engine::WebRequest::Result::Success) {
    callback(false, request.error());
    co_return;
  }
  if (request.text().empty()) co_return;
  callback(true, request.text());
}

void NetWorkMgr::HttpErrorTodo() {
  const auto* human = VirtualHumanMgr::Instance();
  auto* ui = UIMgr::Instance();
  const bool chatOpen = human && human->IsChat();
  const bool silentScreen = UIMgr::m_CurrentUIForms.get() == "SilentUIForms";
  const bool tipShown = ui && ui->ReturnTusiType() == TusiType::NetworkError;
  if (!chatOpen && !silentScreen && !tipShown) {
    if (auto* tts = WebTTS::TTSCore::Instance()) tts->SetABCommonSoundResClip(kNetworkErrorClip);
    if (ui) ui->ShowTusi(kNetworkErrorTip, TusiType::NetworkError);
  }
  if (UITopForms::m_InAuditClickType.get() != InAuditClickType::None) {
    UITopForms::m_InAuditClickType = InAuditClickType::None;
  }
}

void NetWorkMgr::LogContent(const std::string& content) {
  if (!Log::Enabled()) return;
  Log::Info("content:" + TokenRedaction::Redact(content, kSecretMembers));
}

bool NetWorkMgr::HasCode(const boost::json::value& document, std::string& error) {
  const auto* object = document.if_object();
  if (object && object->contains("code")) return true;
  error = object ? "no member code" : "expected an object";
  return false;
}

void NetWorkMgr::LogInvalidReply(MessageType type, const std::string& error) {
  Log::Error("backend reply " + std::to_string(static_cast<int>(type)) + " is not valid: " + error);
}

void NetWorkMgr::OnCode(const BaseHttpCallBackMessage& reply) {
  const MessageType type = reply.MessageType();
  if (reply.code == 0) {
    HTTPDistribute::Instance().Distribute(reply);
    return;
  }
  if (type == MessageType::GetHealthManagerType) GetHealthManagerAction.Raise(false);
  if (reply.code == kRefusedCode) {
    if (type == MessageType::UpdateVirtualHuman) UpdateVirtualHumanFailAction.Raise();
    return;
  }
  HttpErrorTodo();
}

std::string NetWorkMgr::CurrentUserId() {
  const auto& profile = ProjectData::m_UserInfo.get();
  return profile ? profile->UserId().value_or("") : std::string();
}

// ---- reply handlers ----

void NetWorkMgr::GetVoiceConfHandler(const GetVoiceConfCallBackMessage& reply) { GetVoiceConfAction.Raise(reply.data); }

void NetWorkMgr::GetHealthMgeSchemeStateHandler(const GetHealthMgeSchemeCallBackMessage& reply) {
  if (!reply.data || !reply.data->userTaskStatusDTO) return;
  GetHealthMgeSchemeAction.Raise(*reply.data->userTaskStatusDTO);
}

void NetWorkMgr::GetTodayRecommendHandler(const GetTodayRecommendCallBackMessage& reply) {
  if (!reply.data) return;
  GetTodayRecommendAction.Raise(*reply.data);
}

void NetWorkMgr::QueryVirtualHumanHandler(const QueryVirtualHumanCallBackMessage& reply) {
  if (!reply.data || !reply.data->virtualHumanName || reply.data->virtualHumanName->empty()) {
    Log::Warning("backend name reply without a name: the assistant keeps its name");
    return;
  }
  const auto& profile = ProjectData::m_UserInfo.get();
  if (!profile || profile->UserId().value_or("") != reply.requestUserId) {
    Log::Warning("backend name reply for a user who is no longer current: dropped");
    return;
  }
  profile->UserName(*reply.data->virtualHumanName);
}

void NetWorkMgr::UpdateVirtualHumanHandler(const UpdateVirtualHumanCallBackMessage&) {
  UpdateVirtualHumanSucceedAction.Raise();
}

void NetWorkMgr::GetPhysicalExamOrderInfoHandler(const GetPhysicalExamInfoCallBackMessage& reply) {
  if (!reply.data) return;
  GetPhysicalExamOrderInfoAction.Raise(reply.data->reservationId);
}

void NetWorkMgr::GetHealthManagerHandler(const GetHealthManagerCallBackMessage&) { GetHealthManagerAction.Raise(true); }

}  // namespace HttpMessage
