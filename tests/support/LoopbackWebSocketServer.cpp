#include "support/LoopbackWebSocketServer.h"

#include <boost/beast/core/string.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <map>
#include <thread>

namespace test {

namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {
constexpr uint16_t kAbnormal = 1006;
constexpr size_t kMaxMessage = 64u * 1024u * 1024u;

}  // namespace

struct LoopbackWebSocketServer::Io {
  std::optional<net::ssl::context> tls;
  net::io_context context{1};
  net::executor_work_guard<net::io_context::executor_type> work = net::make_work_guard(context);
  tcp::acceptor acceptor{context};
  // Server thread only (or any thread once it has stopped).
  std::map<int, std::shared_ptr<Connection>> connections;
  int lastId = 0;
  std::thread thread;
};

// One accepted connection: (TLS handshake), the HTTP upgrade request, then frames both ways.
class LoopbackWebSocketServer::Connection : public std::enable_shared_from_this<Connection> {
 public:
  using Plain = websocket::stream<beast::tcp_stream>;
  using Secure = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

  Connection(LoopbackWebSocketServer& server, int id, tcp::socket socket, net::ssl::context* tls)
      : server_(server), id_(id) {
    if (tls) {
      secure_.emplace(std::move(socket), *tls);
    } else {
      plain_.emplace(std::move(socket));
    }
  }

  void Start() {
    if (secure_) {
      secure_->next_layer().async_handshake(net::ssl::stream_base::server,
                                            beast::bind_front_handler(&Connection::OnTlsHandshake, shared_from_this()));
    } else {
      ReadRequest();
    }
  }

  void Push(Frame frame) {
    if (!open_ || ended_ || closing_) return;
    writes_.push_back(std::move(frame));
    if (!writing_) Write();
  }

  void StopReading() { deaf_ = true; }

  void Close(websocket::close_reason reason) {
    if (ended_ || closing_) return;
    if (!open_) {
      Drop();
      return;
    }
    // Frames pushed before the close go out first, as a client would expect.
    closing_ = true;
    closeReason_ = reason;
    if (!writing_) StartClose();
  }

  void Drop() {
    beast::error_code ignored;
    Visit([&](auto& ws) { beast::get_lowest_layer(ws).socket().close(ignored); });
  }

 private:
  template <class F>
  void Visit(F&& f) {
    if (secure_) {
      f(*secure_);
    } else {
      f(*plain_);
    }
  }

  void OnTlsHandshake(beast::error_code ec) {
    if (ec) {
      Forget();
      return;
    }
    ReadRequest();
  }

  void ReadRequest() {
    Visit([&](auto& ws) {
      http::async_read(ws.next_layer(), buffer_, request_,
                       beast::bind_front_handler(&Connection::OnRequest, shared_from_this()));
    });
  }

  void OnRequest(beast::error_code ec, size_t) {
    if (ec) {
      Forget();
      return;
    }
    Handshake handshake;
    handshake.connection = id_;
    handshake.target = std::string(request_.target());
    for (const auto& field : request_) {
      handshake.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    unsigned status = websocket::is_upgrade(request_) ? server_.Check(handshake) : 400;
    server_.RecordHandshake(std::move(handshake));
    if (status != 0) {
      Refuse(status);
      return;
    }
    Visit([&](auto& ws) {
      ws.read_message_max(kMaxMessage);
      ws.async_accept(request_, beast::bind_front_handler(&Connection::OnAccept, shared_from_this()));
    });
  }

  void Refuse(unsigned status) {
    response_.result(status);
    response_.version(request_.version());
    response_.set(http::field::content_type, "text/plain");
    response_.body() = "refused";
    response_.keep_alive(false);
    response_.prepare_payload();
    Visit([&](auto& ws) {
      http::async_write(ws.next_layer(), response_,
                        beast::bind_front_handler(&Connection::OnRefused, shared_from_this()));
    });
  }

  void OnRefused(beast::error_code, size_t) {
    Drop();
    Forget();
  }

  void OnAccept(beast::error_code ec) {
    if (ec) {
      Forget();
      return;
    }
    open_ = true;
    server_.RecordOpened(id_);
    if (server_.lowLatency()) AcknowledgeAtOnce();
    Read();
  }

  void Read() {
    Visit([&](auto& ws) {
      ws.async_read(buffer_, beast::bind_front_handler(&Connection::OnRead, shared_from_this()));
    });
  }

  void OnRead(beast::error_code ec, size_t) {
    if (ended_) return;
    if (ec == websocket::error::closed) {
      EndWithPeerReason();
      return;
    }
    if (ec) {
      if (!closing_) End(kAbnormal, "");
      return;
    }
    Frame frame;
    frame.connection = id_;
    frame.data = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    Visit([&](auto& ws) { frame.binary = ws.got_binary(); });
    for (auto& reply : server_.RecordFrame(std::move(frame))) Push(std::move(reply));
    if (server_.lowLatency()) AcknowledgeAtOnce();
    if (!deaf_) Read();
  }

  void Write() {
    writing_ = true;
    Visit([&](auto& ws) {
      ws.binary(writes_.front().binary);
      ws.async_write(net::buffer(writes_.front().data),
                     beast::bind_front_handler(&Connection::OnWrite, shared_from_this()));
    });
  }

  void OnWrite(beast::error_code ec, size_t) {
    writing_ = false;
    if (ec || ended_) return;  // the read side records how the connection ended
    writes_.pop_front();
    if (!writes_.empty()) {
      Write();
    } else if (closing_) {
      StartClose();
    }
  }

  void StartClose() {
    Visit([&](auto& ws) {
      ws.async_close(closeReason_, beast::bind_front_handler(&Connection::OnClose, shared_from_this()));
    });
  }

  void OnClose(beast::error_code ec) {
    if (ended_) return;
    if (ec) {
      End(kAbnormal, "");
      return;
    }
    EndWithPeerReason();
  }

  void EndWithPeerReason() {
    websocket::close_reason reason;
    Visit([&](auto& ws) { reason = ws.reason(); });
    End(reason.code == websocket::close_code::none ? 1005 : reason.code,
        std::string(reason.reason.data(), reason.reason.size()));
  }

  void End(uint16_t code, std::string reason) {
    ended_ = true;
    server_.RecordEnding({id_, code, std::move(reason)});
    Forget();
  }

  void Forget() { server_.Forget(id_); }

  void AcknowledgeAtOnce() {
#ifdef TCP_QUICKACK
    Visit([](auto& ws) {
      int on = 1;
      ::setsockopt(beast::get_lowest_layer(ws).socket().native_handle(), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
    });
#endif
  }

  LoopbackWebSocketServer& server_;
  const int id_;
  std::optional<Plain> plain_;
  std::optional<Secure> secure_;
  beast::flat_buffer buffer_;
  http::request<http::string_body> request_;
  http::response<http::string_body> response_;
  std::deque<Frame> writes_;
  bool writing_ = false;
  bool open_ = false;
  bool closing_ = false;
  bool deaf_ = false;
  websocket::close_reason closeReason_;
  bool ended_ = false;
};

std::optional<std::string> LoopbackWebSocketServer::Handshake::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (boost::beast::iequals(key, name)) return value;
  }
  return std::nullopt;
}

LoopbackWebSocketServer::LoopbackWebSocketServer() : io_(std::make_unique<Io>()) { Begin(); }

LoopbackWebSocketServer::LoopbackWebSocketServer(const TestCertificate& certificate)
    : io_(std::make_unique<Io>()), secure_(true) {
  io_->tls.emplace(net::ssl::context::tls_server);
  io_->tls->use_certificate_chain(net::buffer(certificate.certificatePem));
  io_->tls->use_private_key(net::buffer(certificate.keyPem), net::ssl::context::pem);
  Begin();
}

LoopbackWebSocketServer::~LoopbackWebSocketServer() { Stop(); }

void LoopbackWebSocketServer::Begin() {
  const tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), 0);
  io_->acceptor.open(endpoint.protocol());
  io_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  io_->acceptor.bind(endpoint);
  io_->acceptor.listen();
  port_ = io_->acceptor.local_endpoint().port();
  Accept();
  io_->thread = std::thread([io = io_.get()] {
    for (;;) {
      try {
        io->context.run();
        return;
      } catch (...) {
        // A throwing responder or check fails its own test; the server keeps serving the others.
      }
    }
  });
}

void LoopbackWebSocketServer::Accept() {
  io_->acceptor.async_accept(io_->context, [this](beast::error_code ec, tcp::socket socket) {
    if (ec) {
      if (io_->acceptor.is_open()) Accept();
      return;
    }
    const int id = ++io_->lastId;
    {
      std::lock_guard lock(mutex_);
      ++accepted_;
    }
    changed_.notify_all();
    if (lowLatency()) {
      beast::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
    }
    auto connection = std::make_shared<Connection>(*this, id, std::move(socket), io_->tls ? &*io_->tls : nullptr);
    io_->connections[id] = connection;
    if (!stalling()) connection->Start();
    Accept();
  });
}

void LoopbackWebSocketServer::Stop() {
  if (!io_->thread.joinable()) return;
  io_->work.reset();
  io_->context.stop();
  io_->thread.join();
  beast::error_code ignored;
  io_->acceptor.close(ignored);
  for (auto& [id, connection] : io_->connections) connection->Drop();
  io_->connections.clear();
}

std::string LoopbackWebSocketServer::Url(std::string_view target) const {
  return std::string(secure_ ? "wss" : "ws") + "://127.0.0.1:" + std::to_string(port_) + std::string(target);
}

void LoopbackWebSocketServer::SetHandshakeCheck(HandshakeCheck check) {
  std::lock_guard lock(mutex_);
  check_ = std::move(check);
}

void LoopbackWebSocketServer::RefuseHandshakes(unsigned status) {
  SetHandshakeCheck([status](const Handshake&) { return status; });
}

void LoopbackWebSocketServer::StallHandshakes(bool stall) {
  std::lock_guard lock(mutex_);
  stall_ = stall;
}

void LoopbackWebSocketServer::SetResponder(Responder responder) {
  std::lock_guard lock(mutex_);
  responder_ = std::move(responder);
}

void LoopbackWebSocketServer::EchoFrames() {
  SetResponder([](const Frame& frame) { return std::vector<Frame>{frame}; });
}

void LoopbackWebSocketServer::SetAnswering(bool answering) {
  std::lock_guard lock(mutex_);
  answering_ = answering;
}

void LoopbackWebSocketServer::Push(int connection, std::string data, bool binary) {
  net::post(io_->context, [this, connection, frame = Frame{connection, std::move(data), binary}]() mutable {
    auto it = io_->connections.find(connection);
    if (it != io_->connections.end()) it->second->Push(std::move(frame));
  });
}

void LoopbackWebSocketServer::StopReading(int connection) {
  net::post(io_->context, [this, connection] {
    auto it = io_->connections.find(connection);
    if (it != io_->connections.end()) it->second->StopReading();
  });
}

void LoopbackWebSocketServer::CloseConnection(int connection, uint16_t code, std::string reason) {
  websocket::close_reason close(code);
  close.reason.assign(reason.data(), std::min(reason.size(), close.reason.max_size()));
  net::post(io_->context, [this, connection, close] {
    auto it = io_->connections.find(connection);
    if (it != io_->connections.end()) it->second->Close(close);
  });
}

std::vector<LoopbackWebSocketServer::Frame> LoopbackWebSocketServer::frames() const {
  std::lock_guard lock(mutex_);
  return frames_;
}

std::vector<LoopbackWebSocketServer::Handshake> LoopbackWebSocketServer::handshakes() const {
  std::lock_guard lock(mutex_);
  return handshakes_;
}

std::vector<LoopbackWebSocketServer::Ending> LoopbackWebSocketServer::endings() const {
  std::lock_guard lock(mutex_);
  return endings_;
}

size_t LoopbackWebSocketServer::acceptedCount() const {
  std::lock_guard lock(mutex_);
  return accepted_;
}

std::vector<int> LoopbackWebSocketServer::openedConnections() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

template <class Predicate>
bool LoopbackWebSocketServer::Wait(Predicate done, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, done);
}

bool LoopbackWebSocketServer::WaitForAccepted(size_t count, std::chrono::milliseconds limit) const {
  return Wait([&] { return accepted_ >= count; }, limit);
}

bool LoopbackWebSocketServer::WaitForHandshakes(size_t count, std::chrono::milliseconds limit) const {
  return Wait([&] { return handshakes_.size() >= count; }, limit);
}

bool LoopbackWebSocketServer::WaitForOpened(size_t count, std::chrono::milliseconds limit) const {
  return Wait([&] { return opened_.size() >= count; }, limit);
}

bool LoopbackWebSocketServer::WaitForFrames(size_t count, std::chrono::milliseconds limit) const {
  return Wait([&] { return frames_.size() >= count; }, limit);
}

bool LoopbackWebSocketServer::WaitForEndings(size_t count, std::chrono::milliseconds limit) const {
  return Wait([&] { return endings_.size() >= count; }, limit);
}

bool LoopbackWebSocketServer::stalling() const {
  std::lock_guard lock(mutex_);
  return stall_;
}

unsigned LoopbackWebSocketServer::Check(const Handshake& handshake) {
  HandshakeCheck check;
  {
    std::lock_guard lock(mutex_);
    check = check_;
  }
  return check ? check(handshake) : 0;
}

void LoopbackWebSocketServer::RecordHandshake(Handshake handshake) {
  {
    std::lock_guard lock(mutex_);
    handshakes_.push_back(std::move(handshake));
  }
  changed_.notify_all();
}

void LoopbackWebSocketServer::RecordOpened(int connection) {
  {
    std::lock_guard lock(mutex_);
    opened_.push_back(connection);
  }
  changed_.notify_all();
}

// The responder runs before the frame is recorded: whoever sees the frame counted knows that its
// answers have been made (and any count the responder keeps is up to date).
std::vector<LoopbackWebSocketServer::Frame> LoopbackWebSocketServer::RecordFrame(Frame frame) {
  Responder responder;
  {
    std::lock_guard lock(mutex_);
    if (answering_) responder = responder_;
  }
  std::vector<Frame> answers = responder ? responder(frame) : std::vector<Frame>{};
  {
    std::lock_guard lock(mutex_);
    frames_.push_back(std::move(frame));
  }
  changed_.notify_all();
  return answers;
}

void LoopbackWebSocketServer::RecordEnding(Ending ending) {
  {
    std::lock_guard lock(mutex_);
    endings_.push_back(std::move(ending));
  }
  changed_.notify_all();
}

void LoopbackWebSocketServer::Forget(int connection) { io_->connections.erase(connection); }

void LoopbackWebSocketServer::StartStalled(int connection) {
  net::post(io_->context, [this, connection] {
    auto it = io_->connections.find(connection);
    if (it != io_->connections.end()) it->second->Start();
  });
}

void LoopbackWebSocketServer::AbortConnection(int connection) {
  net::post(io_->context, [this, connection] {
    auto it = io_->connections.find(connection);
    if (it != io_->connections.end()) it->second->Drop();
  });
}

size_t LoopbackWebSocketServer::frameCount(int connection) const {
  std::lock_guard lock(mutex_);
  return static_cast<size_t>(
      std::count_if(frames_.begin(), frames_.end(), [connection](const Frame& f) { return f.connection == connection; }));
}

void LoopbackWebSocketServer::SetLowLatency(bool lowLatency) {
  std::lock_guard lock(mutex_);
  lowLatency_ = lowLatency;
}

bool LoopbackWebSocketServer::lowLatency() const {
  std::lock_guard lock(mutex_);
  return lowLatency_;
}

}  // namespace test
