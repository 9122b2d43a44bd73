// Forwards a question to an OpenAI-compatible chat-completions endpoint (a local llama.cpp server,
// Ollama, or a hosted service) with streaming on, and hands each piece of the answer on as soon as
// its server-sent event has arrived. http:// only. The API key goes into the Authorization header
// and nowhere else: no log line holds it.
// Runs on the server's io_context; every member is called on that thread.
#pragma once

#include <functional>
#include <set>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/beast/core/tcp_stream.hpp>

namespace standins {

class LlmForwarder {
 public:
  struct Settings {
    std::string url;  // "http://host:port/v1/chat/completions"; a bare host or ".../v1" gets the rest
    std::string model;
    std::string apiKey;
  };
  using Delta = std::function<void(const std::string& text)>;

  LlmForwarder(boost::asio::io_context& io, Settings settings);

  // The system prompt that makes the model a health assistant.
  static const std::string& SystemPrompt();
  // The request body for one question.
  std::string RequestBody(const std::string& question) const;

  // Streams the answer to `question` through `onDelta`, piece by piece. Returns "" when the stream
  // ended properly, else what went wrong (pieces already handed on stay handed on).
  boost::asio::awaitable<std::string> Ask(std::string question, Delta onDelta);
  // Ends every request in flight; their Ask returns an error.
  void CancelAll();
  // The address without user information, for log lines.
  std::string SafeUrl() const;

 private:
  struct Target {
    std::string host;
    std::string hostHeader;  // host and port as the address wrote them
    std::string port;
    std::string path;
  };
  bool ParseUrl(Target& target, std::string& error) const;

  boost::asio::io_context& io_;
  Settings settings_;
  std::set<boost::beast::tcp_stream*> active_;
};

}  // namespace standins
