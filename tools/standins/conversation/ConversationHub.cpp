#include "ConversationHub.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/json.hpp>

#include "ConversationSession.h"
#include "ItemSamples.h"
#include "ReplyFrames.h"

namespace standins {

namespace asio = boost::asio;
namespace json = boost::json;

namespace {

// The text of a string member, or "" when it is absent, null or not a string.
std::string Text(const json::object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  return v && v->is_string() ? std::string(v->as_string()) : std::string();
}

bool IsString(const json::object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  return v && v->is_string();
}

// The integer of a member, or nullopt when it is absent or not an integer.
std::optional<int64_t> Integer(const json::object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  if (!v) return std::nullopt;
  if (v->is_int64()) return v->as_int64();
  if (v->is_uint64() && v->as_uint64() <= static_cast<uint64_t>(INT64_MAX)) return static_cast<int64_t>(v->as_uint64());
  return std::nullopt;
}

}  // namespace

ConversationHub::ConversationHub(asio::io_context& io, std::chrono::milliseconds chunkInterval,
                                 std::optional<LlmForwarder::Settings> llm, Log log)
    : io_(io), log_(std::move(log)), answers_(io, chunkInterval, std::move(llm), [this](const std::string& line) { Note(line); }) {}

ConversationHub::~ConversationHub() = default;

void ConversationHub::Note(const std::string& line) const {
  if (log_) log_(line);
}

void ConversationHub::Adopt(std::shared_ptr<ConversationSession> session) {
  if (stopping_) return;
  auto& held = sessions_[session->number()];
  held = std::move(session);
  held->Start();
}

void ConversationHub::OnOpened(ConversationSession& session) {
  Note("connection " + std::to_string(session.number()) + " opened");
}

void ConversationHub::OnEnded(ConversationSession& session, const std::string& why) {
  Note("connection " + std::to_string(session.number()) + " ended: " + why);
  auto user = users_.find(session.userId());
  if (user != users_.end() && user->second.lock().get() == &session) users_.erase(user);
  // The session is destroyed once its read loop has returned, not here.
  sessions_.erase(session.number());
}

void ConversationHub::OnBinary(ConversationSession& session, size_t bytes) {
  Note("connection " + std::to_string(session.number()) + ": a binary frame of " + std::to_string(bytes) +
       " bytes is not a conversation message; ignored");
}

void ConversationHub::OnFrame(ConversationSession& session, const std::string& text) {
  boost::system::error_code error;
  auto value = json::parse(text, error);
  if (error || !value.is_object()) {
    Note("connection " + std::to_string(session.number()) + ": a frame that is not a JSON object; ignored");
    return;
  }
  const auto& message = value.as_object();
  const auto kind = Integer(message, "msgType");
  if (!kind) {
    Note("connection " + std::to_string(session.number()) + ": a frame without an integer msgType; ignored");
    return;
  }
  static const json::object kNoRecord;
  const auto* recordValue = message.if_contains("aiConsultationRecord");
  const auto& record = recordValue && recordValue->is_object() ? recordValue->as_object() : kNoRecord;
  const std::string userId = Text(record, "userId");
  if (*kind == kConnect || session.userId().empty()) Bind(session, userId, *kind == kConnect);

  switch (*kind) {
    case kConnect:
      break;
    case kKeepAlive: {
      const bool answer = answerHeartbeats_;
      if (answer) session.Send(ReplyFrames::HeartbeatAnswer());
      std::lock_guard lock(mutex_);
      ++heartbeatsReceived_;
      if (answer) ++heartbeats_;
      return;
    }
    case kSend:
      Question(session, record);
      return;
    case kGuide:
      GuideRequest(session, message);
      return;
    case kAck:
      Acknowledge(session, message);
      return;
    case kGuideFinish:
      Note("user " + session.userId() + " finished the guided flow of " + Text(message, "replyId"));
      return;
    case kUserStatus:
      UserStatus(session, record);
      return;
    case kSilentGuideCard: {
      auto data = ItemSamples::Data("静默卡片引导", std::to_string(++samples_));
      Deliver(session.userId(), ReplyFrames::Reply(kSilentGuideCard, {ReplyFrames::Item("静默卡片引导", std::move(*data))}));
      return;
    }
    case kSilentGuide: {
      auto data = ItemSamples::Data("静默常规引导", std::to_string(++samples_));
      Deliver(session.userId(), ReplyFrames::Reply(kSilentGuide, {ReplyFrames::Item("静默常规引导", std::move(*data))}));
      return;
    }
    case kSilentGuideContent:
      Note("user " + session.userId() + " opened the chat on the silent-period text \"" + Text(record, "content") + "\"");
      return;
    default:
      Note("connection " + std::to_string(session.number()) + ": message kind " + std::to_string(*kind) +
           " is not one this server reads; ignored");
      return;
  }
}

void ConversationHub::Bind(ConversationSession& session, const std::string& userId, bool announced) {
  if (userId.empty()) return;
  session.userId(userId);
  users_[userId] = session.weak_from_this();
  if (!announced) return;
  // Whatever the user has not acknowledged goes out again on the announced connection.
  auto pending = ledger_.Pending(userId);
  if (!pending.empty()) {
    Note("user " + userId + ": sending " + std::to_string(pending.size()) + " unacknowledged replies again");
  }
  for (auto& frame : pending) session.Send(std::move(frame));
}

void ConversationHub::Question(ConversationSession& session, const json::object& record) {
  {
    std::lock_guard lock(mutex_);
    ++questionsReceived_;
  }
  const std::string questionId = Text(record, "questionId");
  const auto qaType = Integer(record, "qaType");
  std::string question = Text(record, "content");
  if (question.empty()) {
    auto remembered = questions_.find(questionId);
    if (remembered != questions_.end()) question = remembered->second;
  } else {
    Remember(questionId, question);
  }
  if (question.empty()) {
    Note("user " + session.userId() + ": a question without words, and none asked before under \"" + questionId +
         "\"; not answered");
    return;
  }
  switch (qaType.value_or(0)) {
    case 1: {
      // A detailed answer is one long text.
      const auto& topic = answers_.book().Find(question);
      json::object data{{"content", topic.detail}, {"questionId", questionId + "_longAnswer"}};
      Deliver(session.userId(), ReplyFrames::Reply(ReplyFrames::kReceive, {ReplyFrames::Item("长文本", std::move(data))}));
      return;
    }
    case 2:
      StartStream(session.userId(), questionId + "_normalAnswer", question, AnswerStreamer::Style::Normal);
      return;
    case 3:
      StartStream(session.userId(), questionId + "_chineseMedAnswer", question, AnswerStreamer::Style::ChineseMedicine);
      return;
    default:
      StartStream(session.userId(), questionId, question, AnswerStreamer::Style::Plain);
      return;
  }
}

void ConversationHub::StartStream(const std::string& userId, std::string questionId, std::string question,
                                  AnswerStreamer::Style style) {
  std::string streamId = "stream-" + std::to_string(++streams_);
  auto emit = [this, userId](const ReplyFrames::Chunk& chunk) {
    if (stopping_) return;
    Deliver(userId, ReplyFrames::Reply(ReplyFrames::kReceive, {ReplyFrames::ChunkItem(chunk)}));
  };
  asio::co_spawn(io_, answers_.Stream(std::move(streamId), std::move(questionId), std::move(question), style, emit),
                 asio::detached);
}

void ConversationHub::GuideRequest(ConversationSession& session, const json::object& message) {
  const auto* flag = message.if_contains("firstGuideFlag");
  const bool firstGuideFlag = flag && flag->is_bool() && flag->as_bool();
  if (auto reply = guides_.OnGuideRequest(session.userId(), firstGuideFlag)) Deliver(session.userId(), std::move(*reply));
}

void ConversationHub::Acknowledge(ConversationSession& session, const json::object& message) {
  if (!IsString(message, "replyId") || Text(message, "replyId").empty()) {
    Note("user " + session.userId() + ": an acknowledgement without a reply id; ignored");
    return;
  }
  const std::string replyId = Text(message, "replyId");
  if (!ledger_.Acknowledge(session.userId(), replyId)) {
    Note("user " + session.userId() + ": acknowledged " + replyId + ", which was not pending");
  }
  std::lock_guard lock(mutex_);
  acknowledged_.push_back(replyId);
  pending_ = ledger_.PendingCount();
}

void ConversationHub::UserStatus(ConversationSession& session, const json::object& record) {
  const auto* actions = record.if_contains("actions");
  if (!actions || !actions->is_array()) return;
  for (const auto& action : actions->as_array()) {
    const auto* a = action.if_object();
    const auto* data = a ? a->if_contains("data") : nullptr;
    if (!data || !data->is_object()) continue;
    const std::string meaning = Text(data->as_object(), "meaning");
    Note("user " + session.userId() + ": " + meaning);
    if (meaning == "用户上线") {
      if (auto welcome = guides_.OnUserOnline(session.userId())) Deliver(session.userId(), std::move(*welcome));
    }
  }
}

void ConversationHub::Deliver(const std::string& userId, json::object reply) {
  const std::string replyId = ledger_.NextId();
  reply["replyId"] = replyId;
  std::string text = json::serialize(reply);
  if (ledger_.Hold(userId, replyId, text)) {
    Note("user " + userId + " has not acknowledged " + std::to_string(ReplyLedger::kMaxPending) +
         " replies; the oldest is no longer kept");
  }
  {
    std::lock_guard lock(mutex_);
    pending_ = ledger_.PendingCount();
  }
  auto user = users_.find(userId);
  if (user == users_.end()) return;
  if (auto session = user->second.lock()) session->Send(std::move(text));
}

void ConversationHub::Remember(const std::string& questionId, const std::string& text) {
  if (questionId.empty()) return;
  if (questions_.emplace(questionId, text).second) {
    questionOrder_.push_back(questionId);
  } else {
    questions_[questionId] = text;
  }
  while (questionOrder_.size() > kRememberedQuestions) {
    questions_.erase(questionOrder_.front());
    questionOrder_.pop_front();
  }
}

void ConversationHub::SendItemToAll(const std::string& kind) {
  std::vector<std::string> users;
  for (const auto& [userId, session] : users_) {
    if (!session.expired()) users.push_back(userId);
  }
  for (const auto& userId : users) {
    auto data = ItemSamples::Data(kind, std::to_string(++samples_));
    if (!data) return;
    Deliver(userId, ReplyFrames::Reply(ReplyFrames::kReceive, {ReplyFrames::Item(kind, std::move(*data))}));
  }
}

void ConversationHub::StopAll() {
  stopping_ = true;
  answers_.Stop();
  auto sessions = sessions_;
  for (auto& [number, session] : sessions) session->Close();
}

std::vector<std::string> ConversationHub::Acknowledged() const {
  std::lock_guard lock(mutex_);
  return acknowledged_;
}

size_t ConversationHub::HeartbeatsReceived() const {
  std::lock_guard lock(mutex_);
  return heartbeatsReceived_;
}

size_t ConversationHub::HeartbeatsAnswered() const {
  std::lock_guard lock(mutex_);
  return heartbeats_;
}

size_t ConversationHub::PendingCount() const {
  std::lock_guard lock(mutex_);
  return pending_;
}

size_t ConversationHub::QuestionsReceived() const {
  std::lock_guard lock(mutex_);
  return questionsReceived_;
}

}  // namespace standins
