// One web request as the I/O thread runs it: resolve, TCP connect, TLS handshake (https), write of
// the request bytes prepared on the main thread, and read of the response (Content-Length, chunked
// or ended by the close), all under one deadline and with the body bounded in size. Start and
// Abandon may be called from any thread; they post onto the exchange's strand. `finished` runs on
// the I/O thread exactly once for a started exchange that is not abandoned first, and must only
// hand the outcome on: the owner posts it to the main thread. The connection is closed when the
// exchange ends, whichever way it ends.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/net/ServerAddress.h"
#include "platform/net/TlsContext.h"
#include "platform/net/WebRequest.h"

namespace engine {

class WebRequest::Exchange : public std::enable_shared_from_this<WebRequest::Exchange> {
 public:
  struct Outcome {
    Result result = Result::ConnectionError;
    int responseCode = 0;
    std::string text;
    std::string error;
  };
  using Finished = std::function<void(Outcome outcome)>;

  // `request` is the whole request as it goes on the wire.
  Exchange(boost::asio::io_context& context, std::shared_ptr<TlsContext> tls, ServerAddress address,
           std::string request, WebRequestOptions options, Finished finished);

  void Start();
  // The owner is gone: nothing more is reported and the connection is closed.
  void Abandon();

 private:
  using Plain = boost::beast::tcp_stream;
  using Secure = boost::beast::ssl_stream<boost::beast::tcp_stream>;
  using Parser = boost::beast::http::response_parser<boost::beast::http::string_body>;

  template <class F>
  void Visit(F&& f) {
    if (secure_) {
      f(*secure_);
    } else if (plain_) {
      f(*plain_);
    }
  }

  void DoStart();
  void DoAbandon();
  void OnDeadline(boost::beast::error_code ec);
  void OnResolve(boost::beast::error_code ec, boost::asio::ip::tcp::resolver::results_type results);
  void OnConnect(boost::beast::error_code ec, boost::asio::ip::tcp::endpoint endpoint);
  void OnTlsHandshake(boost::beast::error_code ec);
  void StartWrite();
  void OnWrite(boost::beast::error_code ec, std::size_t bytes);
  void OnRead(boost::beast::error_code ec, std::size_t bytes);

  std::string StatusLine() const;
  void Fail(std::string error);
  void Finish(Outcome outcome);
  void Close();

  boost::asio::strand<boost::asio::io_context::executor_type> strand_;
  std::shared_ptr<TlsContext> tls_;
  ServerAddress address_;
  std::string request_;
  WebRequestOptions options_;
  Finished finished_;
  boost::asio::ip::tcp::resolver resolver_;
  boost::asio::steady_timer deadline_;
  std::optional<Plain> plain_;
  std::optional<Secure> secure_;
  boost::beast::flat_buffer buffer_;
  std::optional<Parser> parser_;
  bool started_ = false;
  bool done_ = false;
};

}  // namespace engine
