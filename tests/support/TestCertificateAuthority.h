// A throw-away certificate authority for TLS tests, made with the OpenSSL API at run time: an EC key
// and self-signed CA certificate (its PEM also written to a temporary file a client can load as its
// extra CA file), server certificates it signs for given host names and IP addresses, and
// self-signed certificates no client trusts. Any thread; failures throw std::runtime_error.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace test {

struct TestCertificate {
  std::string certificatePem;
  std::string keyPem;
};

class TestCertificateAuthority {
 public:
  TestCertificateAuthority();
  ~TestCertificateAuthority();
  TestCertificateAuthority(const TestCertificateAuthority&) = delete;
  TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

  const std::string& caPem() const { return caPem_; }
  // The CA certificate as a PEM file; removed with this object.
  const std::string& caFile() const { return caFile_; }

  // A server certificate signed by this CA whose subject alternative names are exactly these.
  TestCertificate Issue(const std::vector<std::string>& dnsNames, const std::vector<std::string>& ipAddresses);
  // A server certificate that signs itself, so no CA vouches for it.
  static TestCertificate SelfSigned(const std::vector<std::string>& dnsNames,
                                    const std::vector<std::string>& ipAddresses);

 private:
  struct Keys;
  std::unique_ptr<Keys> keys_;
  std::string caPem_;
  std::string caFile_;
  long nextSerial_ = 2;
};

}  // namespace test
