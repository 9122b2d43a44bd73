// The base of every backend reply record: the result code, the server's message, and (not read from
// the JSON) the endpoint the reply belongs to and the user the request was made for.
#pragma once

#include <cstdint>
#include <string>

#include <boost/describe.hpp>

#include "http/MessageType.h"

namespace HttpMessage {

class BaseHttpCallBackMessage {
 public:
  virtual ~BaseHttpCallBackMessage() = default;

  // 0 means success.
  int32_t code = 0;
  std::string msg;

  HttpMessage::MessageType MessageType() const { return _messageType; }

  // The id of the current user's profile when the request was made ("" when none), so a reply that
  // arrives after the user changed can be told apart.
  std::string requestUserId;

 protected:
  explicit BaseHttpCallBackMessage(HttpMessage::MessageType type) : _messageType(type) {}

 private:
  HttpMessage::MessageType _messageType;

  BOOST_DESCRIBE_CLASS(BaseHttpCallBackMessage, (), (code, msg), (), ())
};

}  // namespace HttpMessage
