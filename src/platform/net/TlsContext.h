// The TLS client settings of one runtime: peers are always verified against the system trust store
// plus an optional extra CA file (PEM), with TLS 1.2 as the oldest version. Built on the main thread
// at the first secure connection, then only read by the I/O thread while it opens connections.
#pragma once

#include <boost/asio/ssl/context.hpp>

#include <string>

namespace engine {

class TlsContext {
 public:
  // A CA file that cannot be read is logged and left out; the system store still applies.
  explicit TlsContext(const std::string& caFile = {});
  TlsContext(const TlsContext&) = delete;
  TlsContext& operator=(const TlsContext&) = delete;

  boost::asio::ssl::context& native() { return context_; }
  // False when an extra CA file was named but could not be loaded.
  bool caFileLoaded() const { return caFileLoaded_; }

 private:
  boost::asio::ssl::context context_;
  bool caFileLoaded_ = true;
};

}  // namespace engine
