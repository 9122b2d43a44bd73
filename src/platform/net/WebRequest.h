// One HTTP/1.1 request (http:// or https://, GET or POST) run on the runtime's I/O thread: name
// resolution, connect, TLS (peer certificate and host name always verified), send, and read of a
// chunked or Content-Length body, bounded in size and in time. The outcome is posted to the
// main-thread queue; a frame task waits for it with `co_await request.Wait()`.
//
// Headers go out in the order they were set, and no header is added except Host and, when there is
// a body or the method is POST, Content-Length (an empty POST carries "Content-Length: 0").
// A caller's Host header replaces the default one in the caller's position. A header name that is
// no HTTP token, a value holding CR, LF or NUL, or a caller's Content-Length or Transfer-Encoding
// fails the request before anything is sent. Redirects are not followed (a 3xx is an error status),
// and each request has a connection of its own, closed when the request ends.
//
// Destroying the request (or the frame task that holds it) cancels it: the connection is dropped and
// no completion reaches anyone. Main thread only.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Task.h"

namespace engine {

class IoThread;
class MainThreadQueue;
struct ServerAddress;

struct WebRequestOptions {
  // Resolve, connect, TLS handshake, send and the whole response together must finish within this.
  // The default leaves a slow mobile network room for a TLS handshake and a small JSON exchange,
  // and still ends a stalled request before a user gives up waiting.
  std::chrono::milliseconds timeout{15000};
  // A response body larger than this fails the request (response headers have their own bound of
  // 64 KiB). Backend replies are small JSON; the bound only keeps a broken server from filling memory.
  std::size_t maxResponseBytes = 8u * 1024u * 1024u;
};

class WebRequest {
 public:
  enum class Result { InProgress, Success, ConnectionError, ProtocolError };

  // `method` is "GET" or "POST". A URL that does not parse fails at Send, with its reason.
  WebRequest(IoThread& io, std::string method, std::string url, WebRequestOptions options = {});
  ~WebRequest();
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  // Before Send only.
  void SetRequestHeader(std::string name, std::string value);
  // The raw request body (sent as it is); before Send only.
  void SetBody(std::string bytes);

  // Starts the request; only the first call does anything.
  void Send();

  // The frame-task wait: resumes on the frame after the outcome arrived. A task waiting on a
  // request that is destroyed elsewhere, or never sent, does not resume.
  TaskAwaiter Wait();

  bool isDone() const { return result_ != Result::InProgress; }
  // Success: a 2xx status with the whole body read. ConnectionError: the request could not be
  // sent or the response not read (refused, reset, time-out, TLS failure, bad URL, bad header, body
  // too large). ProtocolError: the server answered with a status outside 2xx.
  Result result() const { return result_; }
  // The HTTP status of the response, or 0 when none was read.
  int responseCode() const { return responseCode_; }
  // The response body as received (also for an error status).
  const std::string& text() const { return text_; }
  // Empty on success; otherwise a short reason: "HTTP/1.1 500 Internal Server Error" for an error
  // status, or the connection failure (never the URL's path or query, nor a header value).
  const std::string& error() const { return error_; }

 private:
  struct Link;
  class Exchange;

  void PostFailure(std::string error);
  void Complete(Result result, int responseCode, std::string text, std::string error);
  // The whole request as it goes on the wire, or empty with the reason in `error`.
  std::string Compose(const ServerAddress& address, std::string& error) const;

  // Used only while ioLifetime_ holds; the queue outlives the I/O thread.
  IoThread& io_;
  MainThreadQueue& queue_;
  std::weak_ptr<const void> ioLifetime_;
  std::string method_;
  std::string url_;
  WebRequestOptions options_;
  std::vector<std::pair<std::string, std::string>> headers_;
  std::string body_;
  bool started_ = false;
  uint64_t tapeId_ = 0;  // the request's number on the network tape, once sent
  Result result_ = Result::InProgress;
  int responseCode_ = 0;
  std::string text_;
  std::string error_;
  std::shared_ptr<Link> link_;
};

}  // namespace engine
