// A fake OpenAI-compatible chat-completions endpoint on 127.0.0.1 (http://, ephemeral port) on its
// own thread, for tests of clients that stream a model's answer. It records every request (method,
// target, headers, body) and answers by its script: the deltas as server-sent events, one chunk of
// the body each, then "data: [DONE]"; or a status 500; or the first delta and then a dropped
// connection. It can hold the stream after a number of deltas until released, so a test can see a
// client act on the first pieces before the rest exist.
// Every member may be called from any thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "support/PumpUntil.h"

namespace test {

class FakeChatCompletions {
 public:
  enum class Script {
    Stream,    // every delta, then [DONE]
    Fail,      // status 500 with an error body
    BreakOff,  // the first delta, then the connection is dropped
  };
  struct Request {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::optional<std::string> Header(std::string_view name) const;
  };

  FakeChatCompletions();
  ~FakeChatCompletions();
  FakeChatCompletions(const FakeChatCompletions&) = delete;
  FakeChatCompletions& operator=(const FakeChatCompletions&) = delete;

  // "http://127.0.0.1:<port>/v1/chat/completions"
  std::string Url() const;
  void SetScript(Script script, std::vector<std::string> deltas = {});
  // The stream stops after `count` deltas until Release().
  void HoldAfter(size_t count);
  void Release();

  std::vector<Request> requests() const;
  bool WaitForRequests(size_t count, std::chrono::milliseconds limit = kIoWait) const;
  void Stop();

 private:
  void Serve();
  void Answer(boost::asio::ip::tcp::socket& socket);

  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  uint16_t port_ = 0;
  std::thread thread_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  Script script_ = Script::Stream;
  std::vector<std::string> deltas_;
  std::optional<size_t> holdAfter_;
  bool stopping_ = false;
  std::vector<Request> requests_;
};

}  // namespace test
