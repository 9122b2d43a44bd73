// What the backend stand-in answers, apart from the HTTP plumbing: one request (method, path,
// headers, body) in, an HTTP status and a JSON body out. Seven endpoints, each with its method and
// the headers it requires; every answer with HTTP 200 is {"code":..,"msg":..,"data":..}.
//
// - code 0, "success": the endpoint's data (the voice account it was made with, a scheme that may
//   open, three topics, the assistant's name, an exam booking);
// - code 87421 (a refusal, data null): a required header missing, an empty "userToken" (a guest),
//   a "requestId" that is not eight digits, a rename whose body is not {"virtualHumanName": text};
// - HTTP 404 for a path that is no endpoint, 405 (with Allow) for the wrong method, and 500 for every
//   request while failing.
//
// The assistant's name is the only state a request changes. Every member may be called from any
// thread.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace standins {

class BackendEndpoints {
 public:
  static constexpr int kRefused = 87421;

  // The speech account the voice configuration hands out.
  struct VoiceAccount {
    std::string vcn;
    std::string appId;
    std::string apiKey;
    std::string apiSecret;
  };

  struct Request {
    std::string method;  // "GET", "POST", ...
    std::string target;  // "/path?query" as the request line carried it
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
  };

  struct Reply {
    unsigned status = 200;
    int code = 0;       // the body's "code"
    std::string body;   // JSON
    std::string allow;  // the method an endpoint takes, for a 405
  };

  BackendEndpoints(VoiceAccount account, std::string assistantName);

  Reply Answer(const Request& request);

  std::string assistantName() const;
  void SetFailing(bool failing) { failing_.store(failing); }
  bool failing() const { return failing_.load(); }

  // The three topics today's card shows.
  static const std::vector<std::string>& Topics();

 private:
  VoiceAccount account_;
  mutable std::mutex mutex_;
  std::string assistantName_;
  std::atomic<bool> failing_{false};
};

}  // namespace standins
