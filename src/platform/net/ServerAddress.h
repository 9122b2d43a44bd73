// Where a ws://, wss://, http:// or https:// URL points: host, port, whether TLS is used, and the
// request target (path and query) to send. Parsing is pure, so any thread may call it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct ServerAddress {
  std::string scheme;  // lower case: "ws", "wss", "http" or "https"
  bool secure = false;
  std::string host;    // without brackets for an IPv6 literal
  bool hostIsAddress = false;
  std::string port;    // decimal, the scheme's default when the URL names none
  // Path ("/" when the URL has none) and query exactly as written; only characters that may not
  // appear in a request line (space, controls, non-ASCII, ...) are percent-encoded. The fragment
  // is dropped.
  std::string target;

  // The Host header: host, bracketed when it is an IPv6 literal, with ":port" unless the port is
  // the scheme's default.
  std::string HostHeader() const;

  // Nullopt with a reason in `error` when the text is not an absolute URL of a known scheme with
  // a host. The reason never repeats the path or query, which may carry credentials.
  static std::optional<ServerAddress> Parse(std::string_view url, std::string& error);
};

}  // namespace engine
