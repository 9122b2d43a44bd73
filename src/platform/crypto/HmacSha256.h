// HMAC-SHA256 (RFC 2104 over SHA-256) through OpenSSL: the 32 raw bytes of the message
// authentication code of a message under a key. Stateless; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace engine {

class HmacSha256 {
 public:
  static constexpr size_t kSize = 32;
  using Digest = std::array<uint8_t, kSize>;

  // nullopt only when OpenSSL fails (it logs why).
  static std::optional<Digest> Compute(std::span<const uint8_t> key, std::span<const uint8_t> message);
  static std::optional<Digest> Compute(std::string_view key, std::string_view message);
};

}  // namespace engine
