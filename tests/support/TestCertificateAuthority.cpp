#include "support/TestCertificateAuthority.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace test {
namespace {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;
using BioPtr = std::unique_ptr<BIO, BioFree>;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what + " failed");
}

KeyPtr NewKey() {
  KeyPtr key(EVP_EC_gen("P-256"));
  Check(key != nullptr, "EC key generation");
  return key;
}

void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  Check(ext != nullptr, "certificate extension");
  const int added = X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
  Check(added == 1, "adding an extension");
}

std::string AltNames(const std::vector<std::string>& dnsNames, const std::vector<std::string>& ipAddresses) {
  std::string out;
  for (const auto& name : dnsNames) out += (out.empty() ? "" : ",") + std::string("DNS:") + name;
  for (const auto& ip : ipAddresses) out += (out.empty() ? "" : ",") + std::string("IP:") + ip;
  return out;
}

// A certificate for `key` named `commonName`, signed by `issuerKey` (itself when issuer is null).
CertPtr MakeCertificate(EVP_PKEY* key, const std::string& commonName, long serial, bool isCa,
                        const std::string& altNames, X509* issuer, EVP_PKEY* issuerKey) {
  CertPtr cert(X509_new());
  Check(cert != nullptr, "X509_new");
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
  Check(X509_set_pubkey(cert.get(), key) == 1, "setting the public key");
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Vessa tests"), -1,
                             -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                             -1, -1, 0);
  X509* signer = issuer ? issuer : cert.get();
  Check(X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)) == 1, "setting the issuer");
  AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  if (isCa) {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
    AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    if (!altNames.empty()) AddExtension(cert.get(), signer, NID_subject_alt_name, altNames);
  }
  if (issuer) AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  Check(X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0, "signing");
  return cert;
}

std::string ReadBio(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<size_t>(size));
}

std::string CertificatePem(X509* cert) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  Check(bio && PEM_write_bio_X509(bio.get(), cert) == 1, "writing a certificate");
  return ReadBio(bio.get());
}

std::string KeyPem(EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  Check(bio && PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "writing a key");
  return ReadBio(bio.get());
}

std::string CommonName(const std::vector<std::string>& dnsNames, const std::vector<std::string>& ipAddresses) {
  if (!dnsNames.empty()) return dnsNames.front();
  if (!ipAddresses.empty()) return ipAddresses.front();
  return "test server";
}

}  // namespace

struct TestCertificateAuthority::Keys {
  KeyPtr key;
  CertPtr cert;
};

TestCertificateAuthority::TestCertificateAuthority() : keys_(std::make_unique<Keys>()) {
  keys_->key = NewKey();
  keys_->cert = MakeCertificate(keys_->key.get(), "Vessa test CA", 1, true, "", nullptr, nullptr);
  caPem_ = CertificatePem(keys_->cert.get());

  unsigned char random[8];
  Check(RAND_bytes(random, sizeof random) == 1, "RAND_bytes");
  std::string suffix;
  for (unsigned char b : random) suffix += "0123456789abcdef"[b & 0x0F];
  caFile_ = (std::filesystem::temp_directory_path() / ("vessa-test-ca-" + suffix + ".pem")).string();
  std::ofstream out(caFile_, std::ios::binary);
  out << caPem_;
  Check(static_cast<bool>(out), "writing the CA file");
}

TestCertificateAuthority::~TestCertificateAuthority() {
  std::error_code ignored;
  std::filesystem::remove(caFile_, ignored);
}

TestCertificate TestCertificateAuthority::Issue(const std::vector<std::string>& dnsNames,
                                                const std::vector<std::string>& ipAddresses) {
  KeyPtr key = NewKey();
  CertPtr cert = MakeCertificate(key.get(), CommonName(dnsNames, ipAddresses), nextSerial_++, false,
                                 AltNames(dnsNames, ipAddresses), keys_->cert.get(), keys_->key.get());
  return {CertificatePem(cert.get()), KeyPem(key.get())};
}

TestCertificate TestCertificateAuthority::SelfSigned(const std::vector<std::string>& dnsNames,
                                                     const std::vector<std::string>& ipAddresses) {
  KeyPtr key = NewKey();
  CertPtr cert = MakeCertificate(key.get(), CommonName(dnsNames, ipAddresses), 1, false,
                                 AltNames(dnsNames, ipAddresses), nullptr, nullptr);
  return {CertificatePem(cert.get()), KeyPem(key.get())};
}

}  // namespace test
