// How a backend request is sent.
#pragma once

namespace HttpMessage {

enum class HttpMethodType { None = 0, Post = 1, Get = 2 };

}  // namespace HttpMessage
