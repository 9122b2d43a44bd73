// A scriptable HTTP/1.1 server on 127.0.0.1 (ephemeral port, http:// or https:// with a given
// certificate) running on its own thread, for tests of HTTP clients. It records every request as it
// arrived on the wire (request line, headers in order, body) and answers each through a script:
// a status with headers and a body (sent with Content-Length or chunked), an answer after a delay, an
// answer that stops half-way and then stalls, a connection dropped at once, or no answer at all.
// Every member may be called from any thread; the script runs on the server's thread. Requests are
// numbered 1, 2, ... in the order they are read.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/TestCertificateAuthority.h"

namespace test {

class LoopbackHttpServer {
 public:
  struct Request {
    int number = 0;
    std::string method;
    std::string target;   // path and query as the request line carried them
    std::string version;  // "HTTP/1.1"
    std::vector<std::pair<std::string, std::string>> headers;  // in wire order, as written
    std::string body;
    // The request line and header lines exactly as they arrived, each with its CRLF, and the empty
    // line that ends them.
    std::string head;
    // The host name the client sent in the TLS handshake (SNI); empty over http:// or when none.
    std::string serverName;
    // The first value of a header (case-insensitive name), or nullopt.
    std::optional<std::string> Header(std::string_view name) const;
    // The header names in wire order.
    std::vector<std::string> HeaderNames() const;
  };

  struct Reply {
    enum class Kind {
      Answer,   // send the status line, headers and body
      Stall,    // send the status line, headers and the first half of the body, then nothing
      Drop,     // close the connection without a byte
      Silent,   // read the request and never answer
    };
    Kind kind = Kind::Answer;
    unsigned status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool chunked = false;  // Transfer-Encoding: chunked instead of Content-Length
    // Neither Content-Length nor chunked: the body ends where the server closes the connection.
    bool untilClose = false;
    // Waited on the server's thread (without blocking other connections) before answering.
    std::chrono::milliseconds delay{0};
    // When positive, the status line and headers go at once and the rest one byte at a time with this
    // pause between bytes: a server that keeps sending, only too slowly.
    std::chrono::milliseconds trickle{0};
    // When not empty, Answer sends these bytes as they are instead of status, headers and body, and
    // then closes the connection: for responses no correct server would send.
    std::string raw;

    static Reply Json(std::string body, unsigned status = 200);
    static Reply Status(unsigned status, std::string body = {});
    static Reply Stalled(std::string body);
    static Reply Dropped();
    static Reply NoAnswer();
    static Reply Raw(std::string bytes);
  };
  using Script = std::function<Reply(const Request&)>;

  // http://
  LoopbackHttpServer();
  // https:// with this certificate and key.
  explicit LoopbackHttpServer(const TestCertificate& certificate);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  uint16_t port() const;
  // "http://127.0.0.1:<port><target>" (https:// with a certificate).
  std::string Url(std::string_view target = "/") const;

  // Answers every request; the default answers 200 with "{}".
  void SetScript(Script script);
  // Shorthand: answer every request with this reply.
  void AnswerAll(Reply reply);

  std::vector<Request> Requests() const;
  size_t RequestCount() const;
  // Connections accepted so far, and those the client has closed (or that were dropped).
  size_t ConnectionCount() const;
  size_t ClosedConnectionCount() const;
  // Wait on the server's records without pumping anything; false when `limit` passed first.
  bool WaitForRequests(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
  bool WaitForClosedConnections(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

  // Drops every connection and stops the thread; the destructor does it too.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace test
