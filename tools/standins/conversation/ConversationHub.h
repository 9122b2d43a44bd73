// The conversation stand-in's protocol, from the server's side: it reads each client message by its
// kind, answers heartbeats, streams answers to questions, answers guide requests along the guided
// first run, honours acknowledgements, and sends every reply to the user's current connection.
// Every reply carries a fresh reply id and is held until the client acknowledges it; what is still
// held when the user connects again is sent again, in order.
// Server thread only, except the observers marked otherwise.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/json/object.hpp>

#include "AnswerStreamer.h"
#include "GuideScript.h"
#include "ReplyLedger.h"

namespace standins {

class ConversationSession;

class ConversationHub {
 public:
  using Log = std::function<void(const std::string&)>;

  // The client message kinds this server reads.
  enum Kind : int64_t {
    kConnect = 1,
    kSend = 2,
    kKeepAlive = 4,
    kGuide = 6,
    kAck = 7,
    kGuideFinish = 9,
    kUserStatus = 11,
    kSilentGuideCard = 13,
    kSilentGuide = 14,
    kSilentGuideContent = 15,
  };
  // At most this many question texts are remembered for follow-up requests.
  static constexpr size_t kRememberedQuestions = 64;

  ConversationHub(boost::asio::io_context& io, std::chrono::milliseconds chunkInterval,
                  std::optional<LlmForwarder::Settings> llm, Log log);
  ~ConversationHub();

  // A new connection, before its handshake.
  void Adopt(std::shared_ptr<ConversationSession> session);
  // Events of a connection.
  void OnOpened(ConversationSession& session);
  void OnFrame(ConversationSession& session, const std::string& text);
  void OnBinary(ConversationSession& session, size_t bytes);
  void OnEnded(ConversationSession& session, const std::string& why);

  // One reply item of `kind` with sample data, to every connected user.
  void SendItemToAll(const std::string& kind);
  // Closes every connection and ends the answers in flight.
  void StopAll();

  // Observers; any thread.
  std::vector<std::string> Acknowledged() const;
  size_t HeartbeatsReceived() const;
  size_t HeartbeatsAnswered() const;
  size_t PendingCount() const;
  size_t QuestionsReceived() const;
  void AnswerHeartbeats(bool answer) { answerHeartbeats_ = answer; }

 private:
  void Question(ConversationSession& session, const boost::json::object& record);
  void GuideRequest(ConversationSession& session, const boost::json::object& message);
  void Acknowledge(ConversationSession& session, const boost::json::object& message);
  void UserStatus(ConversationSession& session, const boost::json::object& record);
  // Binds the connection to its user; a user's newer connection replaces the older one. An
  // announced connection also gets the user's unacknowledged replies again.
  void Bind(ConversationSession& session, const std::string& userId, bool announced);
  void StartStream(const std::string& userId, std::string questionId, std::string question,
                   AnswerStreamer::Style style);
  // Gives the reply a fresh id, holds it until acknowledged and sends it to the user's connection.
  void Deliver(const std::string& userId, boost::json::object reply);
  void Remember(const std::string& questionId, const std::string& text);
  void Note(const std::string& line) const;

  boost::asio::io_context& io_;
  Log log_;
  AnswerStreamer answers_;
  GuideScript guides_;
  ReplyLedger ledger_;
  std::map<int, std::shared_ptr<ConversationSession>> sessions_;
  std::map<std::string, std::weak_ptr<ConversationSession>> users_;
  std::map<std::string, std::string> questions_;
  std::deque<std::string> questionOrder_;
  uint64_t streams_ = 0;
  uint64_t samples_ = 0;
  bool stopping_ = false;

  mutable std::mutex mutex_;
  std::vector<std::string> acknowledged_;
  size_t heartbeatsReceived_ = 0;
  size_t heartbeats_ = 0;
  size_t pending_ = 0;
  size_t questionsReceived_ = 0;
  std::atomic<bool> answerHeartbeats_{true};
};

}  // namespace standins
