#include "support/LoopbackHttpServer.h"

#include <boost/beast/core/string.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/status.hpp>

#include <openssl/ssl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace test {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;

namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string Hex(size_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%zx", value);
  return text;
}

// The body in three chunks (fewer when it is that short), so a client has to join them.
std::string Chunked(std::string_view body, bool last) {
  std::string out;
  const size_t step = std::max<size_t>(1, (body.size() + 2) / 3);
  for (size_t pos = 0; pos < body.size(); pos += step) {
    const std::string_view piece = body.substr(pos, step);
    out += Hex(piece.size()) + "\r\n";
    out += piece;
    out += "\r\n";
  }
  if (last) out += "0\r\n\r\n";
  return out;
}

// The status line and headers; how the body's length is told depends on the reply.
std::string Head(const LoopbackHttpServer::Reply& reply) {
  // The reason phrase may be empty, the space before it may not.
  std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " ";
  const auto reason = boost::beast::http::obsolete_reason(static_cast<boost::beast::http::status>(reply.status));
  if (reason != "<unknown-status>") out += std::string(reason);
  out += "\r\n";
  for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
  if (reply.chunked) {
    out += "Transfer-Encoding: chunked\r\n";
  } else if (!reply.untilClose) {
    out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
  }
  out += "\r\n";
  return out;
}

// One request parsed from the front of `in`: 1 when complete (and removed from `in`), 0 when more
// bytes are needed, -1 when what arrived is no HTTP request.
int ParseRequest(std::string& in, LoopbackHttpServer::Request& request) {
  const size_t end = in.find("\r\n\r\n");
  if (end == std::string::npos) return in.size() > 1024 * 1024 ? -1 : 0;
  const std::string head = in.substr(0, end + 4);
  size_t lineEnd = head.find("\r\n");
  const std::string_view line = std::string_view(head).substr(0, lineEnd);
  const size_t sp1 = line.find(' ');
  const size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  if (sp2 == std::string_view::npos) return -1;
  request.method = std::string(line.substr(0, sp1));
  request.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
  request.version = std::string(line.substr(sp2 + 1));
  request.head = head;
  request.headers.clear();
  for (size_t pos = lineEnd + 2; pos < end + 2;) {
    const size_t next = head.find("\r\n", pos);
    const std::string_view field = std::string_view(head).substr(pos, next - pos);
    const size_t colon = field.find(':');
    if (colon == std::string_view::npos) return -1;
    request.headers.emplace_back(std::string(field.substr(0, colon)), std::string(Trim(field.substr(colon + 1))));
    pos = next + 2;
  }
  size_t length = 0;
  if (auto value = request.Header("Content-Length")) {
    if (value->empty() || value->find_first_not_of("0123456789") != std::string::npos || value->size() > 12) return -1;
    length = std::stoull(*value);
  }
  if (request.Header("Transfer-Encoding")) return -1;  // no client under test sends a chunked request
  if (in.size() < end + 4 + length) return 0;
  request.body = in.substr(end + 4, length);
  in.erase(0, end + 4 + length);
  return 1;
}

}  // namespace

struct LoopbackHttpServer::Impl {
  class Connection;

  std::optional<net::ssl::context> tls;
  net::io_context context{1};
  net::executor_work_guard<net::io_context::executor_type> work = net::make_work_guard(context);
  tcp::acceptor acceptor{context};
  // Server thread only (or any thread once it has stopped).
  std::map<int, std::shared_ptr<Connection>> connections;
  int lastConnection = 0;
  std::thread thread;
  uint16_t port = 0;
  bool secure = false;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  Script script;
  int lastRequest = 0;
  std::vector<Request> requests;
  size_t accepted = 0;
  size_t closed = 0;

  void Begin();
  void Accept();
  // Runs the script for one request and records it; called on the server thread.
  Reply Answer(Request request);
  void NoteClosed(int connection);

  template <class Predicate>
  bool Wait(Predicate done, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, done);
  }
};

// One accepted connection: (TLS handshake,) then requests read one after the other, each answered
// through the script before the next is looked at. A read stays pending all the time, so the
// client's close is noticed whatever the reply is doing.
class LoopbackHttpServer::Impl::Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Impl& server, int id, tcp::socket socket) : server_(server), id_(id), timer_(server.context) {
    if (server.tls) {
      secure_.emplace(std::move(socket), *server.tls);
    } else {
      plain_.emplace(std::move(socket));
    }
  }

  void Start() {
    if (secure_) {
      secure_->async_handshake(net::ssl::stream_base::server, [self = shared_from_this()](error_code ec) {
        if (ec) {
          self->End();
          return;
        }
        const char* name = SSL_get_servername(self->secure_->native_handle(), TLSEXT_NAMETYPE_host_name);
        if (name) self->serverName_ = name;
        self->Read();
      });
    } else {
      Read();
    }
  }

  // The socket is closed; the connection counts as closed if it was not yet.
  void End() {
    if (ended_) return;
    ended_ = true;
    timer_.cancel();
    error_code ignored;
    socket().close(ignored);
    server_.NoteClosed(id_);
  }

 private:
  tcp::socket& socket() { return secure_ ? secure_->next_layer() : *plain_; }

  template <class F>
  void Visit(F&& f) {
    if (secure_) {
      f(*secure_);
    } else {
      f(*plain_);
    }
  }

  void Read() {
    Visit([&](auto& stream) {
      stream.async_read_some(net::buffer(chunk_), [self = shared_from_this()](error_code ec, size_t bytes) {
        self->OnRead(ec, bytes);
      });
    });
  }

  void OnRead(error_code ec, size_t bytes) {
    if (ended_) return;
    if (ec) {
      End();
      return;
    }
    in_.append(chunk_.data(), bytes);
    Next();
    if (!ended_) Read();
  }

  // Answers the next complete request unless a reply is still being made.
  void Next() {
    if (busy_ || ended_) return;
    Request request;
    const int parsed = ParseRequest(in_, request);
    if (parsed == 0) return;
    if (parsed < 0) {
      Reply bad = Reply::Status(400, "bad request");
      bad.untilClose = true;
      Send(bad);
      return;
    }
    request.serverName = serverName_;
    Reply reply;
    try {
      reply = server_.Answer(std::move(request));
    } catch (...) {
      // A throwing script fails its own test; the connection just goes.
      End();
      return;
    }
    switch (reply.kind) {
      case Reply::Kind::Drop:
        End();
        return;
      case Reply::Kind::Silent:
        busy_ = true;  // for good: the connection only waits for the client to go
        return;
      case Reply::Kind::Answer:
      case Reply::Kind::Stall:
        break;
    }
    busy_ = true;
    if (reply.delay.count() <= 0) {
      Send(reply);
      return;
    }
    timer_.expires_after(reply.delay);
    timer_.async_wait([self = shared_from_this(), reply = std::move(reply)](error_code ec) {
      if (ec || self->ended_) return;
      self->Send(reply);
    });
  }

  void Send(const Reply& reply) {
    busy_ = true;
    const bool stall = reply.kind == Reply::Kind::Stall;
    const std::string_view body = stall ? std::string_view(reply.body).substr(0, reply.body.size() / 2)
                                        : std::string_view(reply.body);
    Outgoing going;
    going.bytes = std::make_shared<std::string>();
    if (!reply.raw.empty() && !stall) {
      *going.bytes = reply.raw;
    } else {
      *going.bytes = Head(reply);
      going.firstPiece = going.bytes->size();
      *going.bytes += reply.chunked ? Chunked(body, !stall) : std::string(body);
    }
    going.pause = reply.trickle;
    if (going.pause.count() <= 0) going.firstPiece = going.bytes->size();
    going.stall = stall;
    going.closeAfter = (reply.untilClose || !reply.raw.empty()) && !stall;
    Write(std::move(going), 0);
  }

  // A response on its way: the first piece goes at once, the rest a byte at a time with `pause`
  // between bytes when trickling.
  struct Outgoing {
    std::shared_ptr<std::string> bytes;
    size_t firstPiece = 0;
    std::chrono::milliseconds pause{0};
    bool stall = false;
    bool closeAfter = false;
  };

  void Write(Outgoing going, size_t from) {
    if (from >= going.bytes->size()) {
      Written(going);
      return;
    }
    const size_t size = from == 0 ? std::max<size_t>(going.firstPiece, 1) : 1;
    const auto piece = net::buffer(going.bytes->data() + from, std::min(size, going.bytes->size() - from));
    Visit([&](auto& stream) {
      net::async_write(stream, piece, [self = shared_from_this(), going, from](error_code ec, size_t written) {
        if (ec || self->ended_) return;
        const size_t next = from + written;
        if (next >= going.bytes->size() || going.pause.count() <= 0) {
          self->Write(going, next);
          return;
        }
        self->timer_.expires_after(going.pause);
        self->timer_.async_wait([self, going, next](error_code waitEc) {
          if (waitEc || self->ended_) return;
          self->Write(going, next);
        });
      });
    });
  }

  void Written(const Outgoing& going) {
    if (going.stall) return;  // stays busy: nothing more is ever sent
    if (going.closeAfter) {
      End();
      return;
    }
    busy_ = false;
    Next();
  }

  Impl& server_;
  const int id_;
  std::optional<tcp::socket> plain_;
  std::optional<net::ssl::stream<tcp::socket>> secure_;
  net::steady_timer timer_;
  std::array<char, 16 * 1024> chunk_{};
  std::string in_;
  std::string serverName_;
  bool busy_ = false;
  bool ended_ = false;
};

void LoopbackHttpServer::Impl::Accept() {
  acceptor.async_accept(context, [this](error_code ec, tcp::socket socket) {
    if (ec) {
      if (acceptor.is_open()) Accept();
      return;
    }
    const int id = ++lastConnection;
    {
      std::lock_guard lock(mutex);
      ++accepted;
    }
    changed.notify_all();
    error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    auto connection = std::make_shared<Connection>(*this, id, std::move(socket));
    connections[id] = connection;
    connection->Start();
    Accept();
  });
}

// The script runs before the request is recorded: whoever sees the request counted knows that its
// answer has been chosen.
LoopbackHttpServer::Reply LoopbackHttpServer::Impl::Answer(Request request) {
  Script current;
  {
    std::lock_guard lock(mutex);
    request.number = ++lastRequest;
    current = script;
  }
  Reply reply = current ? current(request) : Reply::Json("{}");
  {
    std::lock_guard lock(mutex);
    requests.push_back(std::move(request));
  }
  changed.notify_all();
  return reply;
}

void LoopbackHttpServer::Impl::NoteClosed(int connection) {
  {
    std::lock_guard lock(mutex);
    ++closed;
  }
  changed.notify_all();
  // Erased later: the connection may be running one of its own handlers now.
  net::post(context, [this, connection] { connections.erase(connection); });
}

std::optional<std::string> LoopbackHttpServer::Request::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (boost::beast::iequals(key, name)) return value;
  }
  return std::nullopt;
}

std::vector<std::string> LoopbackHttpServer::Request::HeaderNames() const {
  std::vector<std::string> names;
  names.reserve(headers.size());
  for (const auto& header : headers) names.push_back(header.first);
  return names;
}

LoopbackHttpServer::Reply LoopbackHttpServer::Reply::Json(std::string body, unsigned status) {
  Reply reply;
  reply.status = status;
  reply.headers = {{"Content-Type", "application/json; charset=utf-8"}};
  reply.body = std::move(body);
  return reply;
}

LoopbackHttpServer::Reply LoopbackHttpServer::Reply::Status(unsigned status, std::string body) {
  Reply reply;
  reply.status = status;
  reply.body = std::move(body);
  return reply;
}

LoopbackHttpServer::Reply LoopbackHttpServer::Reply::Stalled(std::string body) {
  Reply reply = Json(std::move(body));
  reply.kind = Kind::Stall;
  return reply;
}

LoopbackHttpServer::Reply LoopbackHttpServer::Reply::Dropped() {
  Reply reply;
  reply.kind = Kind::Drop;
  return reply;
}

LoopbackHttpServer::Reply LoopbackHttpServer::Reply::NoAnswer() {
  Reply reply;
  reply.kind = Kind::Silent;
  return reply;
}

void LoopbackHttpServer::Impl::Begin() {
  const tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), 0);
  acceptor.open(endpoint.protocol());
  acceptor.set_option(tcp::acceptor::reuse_address(true));
  acceptor.bind(endpoint);
  acceptor.listen();
  port = acceptor.local_endpoint().port();
  Accept();
  thread = std::thread([this] {
    for (;;) {
      try {
        context.run();
        return;
      } catch (...) {
        // A failing handler fails its own test; the server keeps serving the others.
      }
    }
  });
}

LoopbackHttpServer::Reply LoopbackHttpServer::Reply::Raw(std::string bytes) {
  Reply reply;
  reply.raw = std::move(bytes);
  return reply;
}

LoopbackHttpServer::LoopbackHttpServer() : impl_(std::make_unique<Impl>()) { impl_->Begin(); }

LoopbackHttpServer::LoopbackHttpServer(const TestCertificate& certificate) : impl_(std::make_unique<Impl>()) {
  impl_->tls.emplace(net::ssl::context::tls_server);
  impl_->tls->use_certificate_chain(net::buffer(certificate.certificatePem));
  impl_->tls->use_private_key(net::buffer(certificate.keyPem), net::ssl::context::pem);
  impl_->secure = true;
  impl_->Begin();
}

LoopbackHttpServer::~LoopbackHttpServer() { Stop(); }

void LoopbackHttpServer::Stop() {
  if (!impl_->thread.joinable()) return;
  impl_->work.reset();
  impl_->context.stop();
  impl_->thread.join();
  error_code ignored;
  impl_->acceptor.close(ignored);
  auto connections = std::move(impl_->connections);
  for (auto& [id, connection] : connections) connection->End();
}

uint16_t LoopbackHttpServer::port() const { return impl_->port; }

std::string LoopbackHttpServer::Url(std::string_view target) const {
  return std::string(impl_->secure ? "https" : "http") + "://127.0.0.1:" + std::to_string(impl_->port) +
         std::string(target);
}

void LoopbackHttpServer::SetScript(Script script) {
  std::lock_guard lock(impl_->mutex);
  impl_->script = std::move(script);
}

void LoopbackHttpServer::AnswerAll(Reply reply) {
  SetScript([reply = std::move(reply)](const Request&) { return reply; });
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::Requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

size_t LoopbackHttpServer::RequestCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests.size();
}

size_t LoopbackHttpServer::ConnectionCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->accepted;
}

size_t LoopbackHttpServer::ClosedConnectionCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->closed;
}

bool LoopbackHttpServer::WaitForRequests(size_t count, std::chrono::milliseconds limit) const {
  return impl_->Wait([&] { return impl_->requests.size() >= count; }, limit);
}

bool LoopbackHttpServer::WaitForClosedConnections(size_t count, std::chrono::milliseconds limit) const {
  return impl_->Wait([&] { return impl_->closed >= count; }, limit);
}

}  // namespace test
