#include "platform/net/WebRequestExchange.h"
#include "platform/net/ConnectionErrors.h"
#include "platform/net/TlsPeerCheck.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <boost/asio/post.hpp>
#include <boost/asio/ssl/error.hpp>

#include <cstdio>

namespace engine {

namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// Response headers larger than this are refused; the body has its own bound.
constexpr std::uint32_t kMaxHeaderBytes = 64 * 1024;

}  // namespace

WebRequest::Exchange::Exchange(net::io_context& context, std::shared_ptr<TlsContext> tls, ServerAddress address,
                               std::string request, WebRequestOptions options, Finished finished)
    : strand_(net::make_strand(context)),
      tls_(std::move(tls)),
      address_(std::move(address)),
      request_(std::move(request)),
      options_(options),
      finished_(std::move(finished)),
      resolver_(strand_),
      deadline_(strand_) {}

void WebRequest::Exchange::Start() {
  net::post(strand_, [self = shared_from_this()] { self->DoStart(); });
}

void WebRequest::Exchange::Abandon() {
  net::post(strand_, [self = shared_from_this()] { self->DoAbandon(); });
}

void WebRequest::Exchange::DoStart() {
  if (started_ || done_) return;
  started_ = true;
  if (address_.secure) {
    if (!tls_) {
      Fail("no TLS settings for a secure connection");
      return;
    }
    secure_.emplace(strand_, tls_->native());
  } else {
    plain_.emplace(strand_);
  }
  parser_.emplace();
  parser_->header_limit(kMaxHeaderBytes);
  parser_->body_limit(options_.maxResponseBytes);
  deadline_.expires_after(options_.timeout);
  deadline_.async_wait(beast::bind_front_handler(&Exchange::OnDeadline, shared_from_this()));
  resolver_.async_resolve(address_.host, address_.port,
                          beast::bind_front_handler(&Exchange::OnResolve, shared_from_this()));
}

void WebRequest::Exchange::DoAbandon() {
  finished_ = nullptr;
  done_ = true;
  Close();
}

void WebRequest::Exchange::OnDeadline(beast::error_code ec) {
  if (ec || done_) return;
  Fail(ConnectionErrors::TimedOut("request", address_, options_.timeout));
}

void WebRequest::Exchange::OnResolve(beast::error_code ec, tcp::resolver::results_type results) {
  if (done_) return;
  if (ec) {
    Fail(ConnectionErrors::ResolveFailed(address_, ec));
    return;
  }
  Visit([&](auto& stream) {
    beast::get_lowest_layer(stream).async_connect(results,
                                                  beast::bind_front_handler(&Exchange::OnConnect, shared_from_this()));
  });
}

void WebRequest::Exchange::OnConnect(beast::error_code ec, tcp::endpoint) {
  if (done_) return;
  if (ec) {
    Fail(ConnectionErrors::ConnectFailed(address_, ec));
    return;
  }
  if (!secure_) {
    StartWrite();
    return;
  }
  std::string error;
  if (!TlsPeerCheck::Prepare(secure_->native_handle(), address_, error)) {
    Fail(error);
    return;
  }
  secure_->async_handshake(net::ssl::stream_base::client,
                           beast::bind_front_handler(&Exchange::OnTlsHandshake, shared_from_this()));
}

void WebRequest::Exchange::OnTlsHandshake(beast::error_code ec) {
  if (done_) return;
  if (ec) {
    Fail(TlsPeerCheck::Failure(secure_->native_handle(), address_, ec));
    return;
  }
  StartWrite();
}

void WebRequest::Exchange::StartWrite() {
  Visit([&](auto& stream) {
    net::async_write(stream, net::buffer(request_), beast::bind_front_handler(&Exchange::OnWrite, shared_from_this()));
  });
}

void WebRequest::Exchange::OnWrite(beast::error_code ec, std::size_t) {
  if (done_) return;
  if (ec) {
    Fail("sending the request to " + address_.HostHeader() + " failed: " + ec.message());
    return;
  }
  // The request may carry a token; it is not kept longer than needed.
  request_.clear();
  request_.shrink_to_fit();
  Visit([&](auto& stream) {
    http::async_read(stream, buffer_, *parser_, beast::bind_front_handler(&Exchange::OnRead, shared_from_this()));
  });
}

void WebRequest::Exchange::OnRead(beast::error_code ec, std::size_t) {
  if (done_) return;
  // Many servers end a body that runs to the close without a TLS close_notify; the body is complete
  // all the same when its end is the close.
  if (ec == net::ssl::error::stream_truncated && parser_->is_header_done() && parser_->need_eof()) {
    ec = {};
    parser_->put_eof(ec);
  }
  if (ec == http::error::body_limit) {
    Fail("response too large: the body from " + address_.HostHeader() + " exceeds " +
         std::to_string(options_.maxResponseBytes) + " bytes");
    return;
  }
  if (ec == http::error::header_limit) {
    Fail("response too large: the headers from " + address_.HostHeader() + " exceed " +
         std::to_string(kMaxHeaderBytes) + " bytes");
    return;
  }
  if (ec == http::error::end_of_stream || ec == http::error::partial_message ||
      ec == net::ssl::error::stream_truncated) {
    Fail("the connection to " + address_.HostHeader() + " closed before the response was complete");
    return;
  }
  if (ec) {
    Fail("reading the response from " + address_.HostHeader() + " failed: " + ec.message());
    return;
  }
  auto& response = parser_->get();
  Outcome outcome;
  outcome.responseCode = static_cast<int>(response.result_int());
  outcome.text = std::move(response.body());
  if (outcome.responseCode >= 200 && outcome.responseCode <= 299) {
    outcome.result = Result::Success;
  } else {
    outcome.result = Result::ProtocolError;
    outcome.error = StatusLine();
  }
  Finish(std::move(outcome));
}

// "HTTP/1.1 <code> <reason>": the reason the server gave, or the standard one when it gave none.
std::string WebRequest::Exchange::StatusLine() const {
  const auto& response = parser_->get();
  const unsigned code = response.result_int();
  // Beast falls back to the standard phrase itself, and to this placeholder for a code it does not know.
  std::string reason(response.reason());
  if (reason == "<unknown-status>") reason.clear();
  std::string line = "HTTP/1.1 " + std::to_string(code);
  if (!reason.empty()) line += " " + reason;
  return line;
}

void WebRequest::Exchange::Fail(std::string error) {
  Outcome outcome;
  outcome.result = Result::ConnectionError;
  outcome.error = std::move(error);
  Finish(std::move(outcome));
}

void WebRequest::Exchange::Finish(Outcome outcome) {
  if (done_) return;
  done_ = true;
  Close();
  if (finished_) {
    Finished finished = std::move(finished_);
    finished_ = nullptr;
    finished(std::move(outcome));
  }
}

void WebRequest::Exchange::Close() {
  beast::error_code ignored;
  deadline_.cancel();
  resolver_.cancel();
  Visit([&](auto& stream) {
    auto& socket = beast::get_lowest_layer(stream).socket();
    if (socket.is_open()) {
      socket.shutdown(tcp::socket::shutdown_both, ignored);
      socket.close(ignored);
    }
  });
}

}  // namespace engine
