// How a TLS client connection checks its peer: the server name sent for SNI (host names only),
// the certificate verified against the trust store and matched to the host name or address of the
// URL, and a failed handshake described with the certificate's reason. Shared by the WebSocket and
// the web request, so both trust exactly the same peers. I/O thread only.
#pragma once

#include <openssl/ssl.h>

#include <string>

#include <boost/beast/core/error.hpp>

#include "platform/net/ServerAddress.h"

namespace engine {

class TlsPeerCheck {
 public:
  // Sets up the check on a connection before its handshake; false with a reason in `error` when
  // the host cannot be checked.
  static bool Prepare(SSL* ssl, const ServerAddress& address, std::string& error);
  // The text of a failed handshake: the error, and why the certificate was refused if it was.
  static std::string Failure(SSL* ssl, const ServerAddress& address, boost::beast::error_code ec);
};

}  // namespace engine
