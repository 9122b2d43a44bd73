#include "platform/net/ConnectionErrors.h"

#include <cstdio>

namespace engine {

std::string ConnectionErrors::ResolveFailed(const ServerAddress& address, boost::beast::error_code ec) {
  return "could not resolve " + address.host + ": " + ec.message();
}

std::string ConnectionErrors::ConnectFailed(const ServerAddress& address, boost::beast::error_code ec) {
  return "could not connect to " + address.HostHeader() + ": " + ec.message();
}

std::string ConnectionErrors::TimedOut(std::string_view what, const ServerAddress& address,
                                       std::chrono::milliseconds after) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%g s", static_cast<double>(after.count()) / 1000.0);
  return std::string(what) + " to " + address.HostHeader() + " timed out after " + seconds;
}

}  // namespace engine
