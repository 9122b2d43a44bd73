#include "platform/net/TlsContext.h"

#include <openssl/ssl.h>

#include "platform/Log.h"

namespace engine {

TlsContext::TlsContext(const std::string& caFile) : context_(boost::asio::ssl::context::tls_client) {
  SSL_CTX_set_min_proto_version(context_.native_handle(), TLS1_2_VERSION);
  context_.set_options(boost::asio::ssl::context::default_workarounds |
                       boost::asio::ssl::context::no_compression);
  boost::system::error_code ec;
  context_.set_default_verify_paths(ec);
  if (ec) Log::Warning("TLS: the system trust store could not be loaded: " + ec.message());
  if (!caFile.empty()) {
    context_.load_verify_file(caFile, ec);
    if (ec) {
      caFileLoaded_ = false;
      Log::Error("TLS: the CA file " + caFile + " could not be loaded: " + ec.message());
    }
  }
  context_.set_verify_mode(boost::asio::ssl::verify_peer);
}

}  // namespace engine
