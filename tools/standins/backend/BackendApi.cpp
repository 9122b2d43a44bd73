#include "BackendApi.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "BackendEndpoints.h"
#include "BackendSession.h"

namespace standins {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

struct BackendApi::Impl {
  explicit Impl(Options options)
      : endpoints({options.vcn, options.appId, options.apiKey, options.apiSecret}, options.assistantName),
        log(std::move(options.log)),
        acceptor(context) {
    endpoints.SetFailing(options.failing);
    const tcp::endpoint at(asio::ip::make_address("127.0.0.1"), options.port);
    boost::system::error_code error;
    acceptor.open(at.protocol(), error);
    if (!error) acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error) acceptor.bind(at, error);
    if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) {
      throw std::runtime_error("backend stand-in: cannot listen on 127.0.0.1:" + std::to_string(options.port) + ": " +
                               error.message());
    }
    port = acceptor.local_endpoint().port();
    Accept();
    thread = std::thread([this] { context.run(); });
  }

  void Accept() {
    acceptor.async_accept([this](boost::system::error_code error, tcp::socket socket) {
      if (error) {
        if (error != asio::error::operation_aborted && log) log("backend: accept failed: " + error.message());
        if (acceptor.is_open() && error != asio::error::operation_aborted) Accept();
        return;
      }
      auto session = std::make_shared<BackendSession>(std::move(socket), endpoints, answered, log);
      std::erase_if(sessions, [](const std::weak_ptr<BackendSession>& s) { return s.expired(); });
      sessions.push_back(session);
      session->Run();
      Accept();
    });
  }

  void Stop() {
    std::lock_guard lock(stopMutex);
    if (!thread.joinable()) return;
    // Everything the server owns is touched on its own thread only.
    asio::post(context, [this] {
      boost::system::error_code ignored;
      acceptor.close(ignored);
      for (const auto& weak : sessions) {
        if (auto session = weak.lock()) session->Close();
      }
      sessions.clear();
    });
    // Closing cancels every pending operation; run() returns once their handlers have run.
    thread.join();
  }

  BackendEndpoints endpoints;
  std::function<void(const std::string&)> log;
  std::atomic<uint64_t> answered{0};
  asio::io_context context;
  tcp::acceptor acceptor;
  std::vector<std::weak_ptr<BackendSession>> sessions;
  uint16_t port = 0;
  std::mutex stopMutex;
  std::thread thread;
};

BackendApi::BackendApi() : BackendApi(Options{}) {}

BackendApi::BackendApi(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

BackendApi::~BackendApi() { Stop(); }

uint16_t BackendApi::port() const { return impl_->port; }

std::string BackendApi::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(impl_->port) + "/"; }

void BackendApi::SetFailing(bool failing) { impl_->endpoints.SetFailing(failing); }

std::string BackendApi::AssistantName() const { return impl_->endpoints.assistantName(); }

uint64_t BackendApi::RequestCount() const { return impl_->answered.load(); }

void BackendApi::Stop() { impl_->Stop(); }

}  // namespace standins
