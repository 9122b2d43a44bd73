#include "platform/crypto/HmacSha256.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <limits>
#include <string>

#include "platform/Log.h"

namespace engine {

std::optional<HmacSha256::Digest> HmacSha256::Compute(std::span<const uint8_t> key,
                                                      std::span<const uint8_t> message) {
  // OpenSSL reads a null key as "no key given"; an empty key must still be a key.
  static const uint8_t kEmpty = 0;
  if (key.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
    Log::Error("HMAC-SHA256 failed: key too long");
    return std::nullopt;
  }
  Digest digest{};
  unsigned int length = 0;
  const unsigned char* result =
      HMAC(EVP_sha256(), key.empty() ? &kEmpty : key.data(), static_cast<int>(key.size()),
           message.empty() ? &kEmpty : message.data(), message.size(), digest.data(), &length);
  if (!result || length != kSize) {
    char reason[256] = "unknown error";
    if (const unsigned long code = ERR_get_error()) ERR_error_string_n(code, reason, sizeof reason);
    ERR_clear_error();
    Log::Error(std::string("HMAC-SHA256 failed: ") + reason);
    return std::nullopt;
  }
  return digest;
}

std::optional<HmacSha256::Digest> HmacSha256::Compute(std::string_view key, std::string_view message) {
  return Compute(std::span(reinterpret_cast<const uint8_t*>(key.data()), key.size()),
                 std::span(reinterpret_cast<const uint8_t*>(message.data()), message.size()));
}

}  // namespace engine
