// The base of every backend request: method, path below the base URL, headers in the order they go
// out, and the body. The headers are filled when the message is built, from the token and device id
// current at that moment. Main thread only.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "http/HttpMethodType.h"

namespace HttpMessage {

class BaseHttpMessage {
 public:
  // The header fields a message may carry, each filled from its source when the message is built.
  enum class Header { RequestId, UserToken, DeviceId, JsonContentType };
  using HeaderList = std::vector<std::pair<std::string, std::string>>;

  virtual ~BaseHttpMessage() = default;

  HttpMethodType methodType = HttpMethodType::None;
  // Sent in this order, names and values exactly as they stand.
  HeaderList headers;

  // Relative to the base URL, without a leading "/".
  virtual const std::string& path() const { return _path; }
  // The request body; "" sends none.
  virtual std::string ToBodyString() const { return ""; }

  // "POST" for Post, "GET" otherwise.
  std::string MethodName() const { return methodType == HttpMethodType::Post ? "POST" : "GET"; }
  // A fresh random integer 10000000 <= r < 99999999, for "requestId".
  static int NewRequestId();

 protected:
  BaseHttpMessage(HttpMethodType method, std::string path, std::initializer_list<Header> fields);

  std::string _path;
};

}  // namespace HttpMessage
