#include "ConversationServer.h"

#include <atomic>
#include <optional>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>

#include "ConversationHub.h"
#include "ConversationSession.h"
#include "ItemSamples.h"

namespace standins {

namespace asio = boost::asio;
using asio::ip::tcp;

struct ConversationServer::Impl {
  asio::io_context io;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work{io.get_executor()};
  tcp::acceptor acceptor{io};
  std::unique_ptr<ConversationHub> hub;
  std::thread thread;
  uint16_t port = 0;
  std::atomic<int> connections{0};
  bool stopped = false;

  void Accept() {
    acceptor.async_accept([this](boost::system::error_code error, tcp::socket socket) {
      if (error) return;  // the acceptor was closed
      socket.set_option(tcp::no_delay(true));
      hub->Adopt(std::make_shared<ConversationSession>(std::move(socket), ++connections, *hub));
      Accept();
    });
  }
};

ConversationServer::ConversationServer(Options options) : impl_(std::make_unique<Impl>()) {
  std::optional<LlmForwarder::Settings> llm;
  if (!options.llmUrl.empty()) llm = LlmForwarder::Settings{options.llmUrl, options.llmModel, options.llmApiKey};
  impl_->hub = std::make_unique<ConversationHub>(impl_->io, options.chunkInterval, std::move(llm), options.log);
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), options.port);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(endpoint);  // throws when the port is taken
  impl_->acceptor.listen();
  impl_->port = impl_->acceptor.local_endpoint().port();
  impl_->Accept();
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

ConversationServer::~ConversationServer() { Stop(); }

uint16_t ConversationServer::port() const { return impl_->port; }

std::string ConversationServer::Url() const { return "ws://127.0.0.1:" + std::to_string(impl_->port) + "/ws"; }

bool ConversationServer::SendItem(std::string_view kind) {
  if (!ItemSamples::Data(kind, "check")) return false;
  asio::post(impl_->io, [impl = impl_.get(), kind = std::string(kind)] { impl->hub->SendItemToAll(kind); });
  return true;
}

std::vector<std::string> ConversationServer::ItemKinds() { return ItemSamples::Kinds(); }

void ConversationServer::Stop() {
  if (impl_->stopped) return;
  impl_->stopped = true;
  // Everything in flight ends with its socket; the thread returns once the last handler has run.
  asio::post(impl_->io, [impl = impl_.get()] {
    boost::system::error_code ignored;
    impl->acceptor.close(ignored);
    impl->hub->StopAll();
    impl->work.reset();
  });
  if (impl_->thread.joinable()) impl_->thread.join();
}

void ConversationServer::SetAnsweringHeartbeats(bool answering) { impl_->hub->AnswerHeartbeats(answering); }
std::vector<std::string> ConversationServer::Acknowledged() const { return impl_->hub->Acknowledged(); }
size_t ConversationServer::HeartbeatsReceived() const { return impl_->hub->HeartbeatsReceived(); }
size_t ConversationServer::HeartbeatsAnswered() const { return impl_->hub->HeartbeatsAnswered(); }
size_t ConversationServer::PendingReplies() const { return impl_->hub->PendingCount(); }
size_t ConversationServer::QuestionsReceived() const { return impl_->hub->QuestionsReceived(); }
size_t ConversationServer::ConnectionsAccepted() const { return static_cast<size_t>(impl_->connections.load()); }

}  // namespace standins
