#include "platform/net/TlsPeerCheck.h"

#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

namespace engine {

bool TlsPeerCheck::Prepare(SSL* ssl, const ServerAddress& address, std::string& error) {
  // SNI carries host names only, never address literals.
  if (!address.hostIsAddress && SSL_set_tlsext_host_name(ssl, address.host.c_str()) != 1) {
    error = "TLS: could not set the server name " + address.host;
    return false;
  }
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  const int ok = address.hostIsAddress ? X509_VERIFY_PARAM_set1_ip_asc(param, address.host.c_str())
                                       : X509_VERIFY_PARAM_set1_host(param, address.host.c_str(), address.host.size());
  if (ok != 1) {
    error = "TLS: cannot verify certificates for the host " + address.host;
    return false;
  }
  SSL_set_verify(ssl, SSL_VERIFY_PEER, SSL_get_verify_callback(ssl));
  return true;
}

std::string TlsPeerCheck::Failure(SSL* ssl, const ServerAddress& address, boost::beast::error_code ec) {
  std::string text = "TLS handshake with " + address.HostHeader() + " failed: " + ec.message();
  const long verify = SSL_get_verify_result(ssl);
  if (verify != X509_V_OK) text += std::string("; certificate: ") + X509_verify_cert_error_string(verify);
  return text;
}

}  // namespace engine
