// A stand-in for the AI conversation server on 127.0.0.1, for the runner's offline mode and the
// integration tests. It speaks the conversation protocol from the server's side (announcement,
// heartbeat answers, acknowledgements), answers questions with streamed answer chunks from a small
// built-in set of health answers (or from an OpenAI-compatible chat-completions endpoint when one is
// configured), sends the guide messages a first run expects, and sends any reply item kind on request.
// Runs on a thread of its own; every member may be called from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace standins {

// The settings of a ConversationServer (declared outside the class so that `Options options = {}`
// can stand as a default argument).
struct ConversationServerOptions {
  uint16_t port = 0;  // 0: an ephemeral port
  // An OpenAI-compatible chat-completions endpoint ("http://127.0.0.1:8080/v1/chat/completions");
  // empty: the built-in answers.
  std::string llmUrl;
  std::string llmModel;
  std::string llmApiKey;  // sent as a bearer token when not empty; never logged
  // The pause between two chunks of a built-in answer; zero sends them all at once.
  std::chrono::milliseconds chunkInterval{80};
  // Where the server's own log lines go (connections, what it ignored, model failures), on the
  // server's thread; empty: nowhere.
  std::function<void(const std::string&)> log;
};

class ConversationServer {
 public:
  using Options = ConversationServerOptions;

  explicit ConversationServer(Options options = {});
  ~ConversationServer();
  ConversationServer(const ConversationServer&) = delete;
  ConversationServer& operator=(const ConversationServer&) = delete;

  uint16_t port() const;
  // The address the layer connects to: "ws://127.0.0.1:<port>/...".
  std::string Url() const;

  // Sends one reply item of this kind (a reply item type such as "问卷", with sample data) to every
  // connected client. False for a kind it does not know.
  bool SendItem(std::string_view kind);
  // The item kinds SendItem knows.
  static std::vector<std::string> ItemKinds();

  // Closes every connection and stops the thread; the destructor does it too.
  void Stop();

  // While false, heartbeats are read but not answered, as by a server that hangs.
  void SetAnsweringHeartbeats(bool answering);
  // What the clients did, for tests and the runner's status: the reply ids acknowledged, in
  // order; heartbeats received and answered; replies sent and not acknowledged yet; questions
  // received; connections accepted.
  std::vector<std::string> Acknowledged() const;
  size_t HeartbeatsReceived() const;
  size_t HeartbeatsAnswered() const;
  size_t PendingReplies() const;
  size_t QuestionsReceived() const;
  size_t ConnectionsAccepted() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace standins
