#include "SpeechService.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>

#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "SpeechSession.h"
#include "StreamingSynthesizer.h"

namespace standins {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using speech::SpeechSession;

struct SpeechService::Impl {
  explicit Impl(Options& options)
      : settings{options.path, options.appId, speech::GatewayCheck(options.apiKey, options.apiSecret),
                 options.clock ? options.clock
                               : std::function<std::chrono::system_clock::time_point()>(
                                     [] { return std::chrono::system_clock::now(); }),
                 options.log,
                 &synthesizer} {}

  void Accept() {
    acceptor.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
      if (ec) {
        if (ec != net::error::operation_aborted && settings.log) settings.log("accept failed: " + ec.message());
        if (!acceptor.is_open()) return;
      } else {
        auto session = std::make_shared<SpeechSession>(std::move(socket), settings);
        // Sessions that have ended are let go as new ones come.
        std::erase_if(sessions, [](const auto& entry) { return entry.second.expired(); });
        sessions.emplace(++lastSession, session);
        session->Start();
      }
      Accept();
    });
  }

  speech::StreamingSynthesizer synthesizer;
  SpeechSession::Settings settings;
  net::io_context context{1};
  net::executor_work_guard<net::io_context::executor_type> work = net::make_work_guard(context);
  tcp::acceptor acceptor{context};
  // I/O thread only.
  std::map<uint64_t, std::weak_ptr<SpeechSession>> sessions;
  uint64_t lastSession = 0;
  uint16_t port = 0;
  std::string path;
  std::mutex stopMutex;
  bool stopped = false;
  std::thread thread;
};

SpeechService::SpeechService(Options options) : impl_(std::make_unique<Impl>(options)) {
  impl_->path = options.path;
  const tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), options.port);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  impl_->port = impl_->acceptor.local_endpoint().port();
  impl_->Accept();
  impl_->thread = std::thread([this] { impl_->context.run(); });
}

SpeechService::~SpeechService() { Stop(); }

uint16_t SpeechService::port() const { return impl_->port; }

std::string SpeechService::Url() const { return "ws://127.0.0.1:" + std::to_string(impl_->port) + impl_->path; }

void SpeechService::PauseSynthesis(bool paused) { impl_->synthesizer.Pause(paused); }

bool SpeechService::Synthesising() const { return impl_->synthesizer.busy(); }

void SpeechService::Stop() {
  std::lock_guard lock(impl_->stopMutex);
  if (impl_->stopped) return;
  impl_->stopped = true;
  // The worker first: it posts to the I/O thread, which must still run while it finishes.
  impl_->synthesizer.Stop();
  Impl* impl = impl_.get();
  net::post(impl->context, [impl] {
    boost::system::error_code ignored;
    impl->acceptor.close(ignored);
    for (auto& [id, weak] : impl->sessions) {
      if (auto session = weak.lock()) session->Abort();
    }
    impl->sessions.clear();
    impl->work.reset();
    // The aborted operations' handlers are queued by now; whatever is left is dropped with the context.
    net::post(impl->context, [impl] { impl->context.stop(); });
  });
  if (impl->thread.joinable()) impl->thread.join();
}

}  // namespace standins
