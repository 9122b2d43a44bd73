#include "platform/Device.h"

#include <array>
#include <cstdint>

#include "platform/Random.h"
#include "platform/ResetList.h"

namespace engine {
namespace {

Resettable<bool> g_reachable{true};
Resettable<std::string> g_model{std::string()};

}  // namespace

bool Device::IsReachable() { return g_reachable; }
void Device::SetReachable(bool reachable) { g_reachable = reachable; }
const std::string& Device::Model() { return g_model.get(); }
void Device::SetModel(std::string model) { g_model = std::move(model); }

std::string Device::NewUuid() {
  std::array<uint8_t, 16> bytes;
  for (size_t i = 0; i < bytes.size(); i += 8) {
    const uint64_t r = Random::Next();
    for (size_t j = 0; j < 8; ++j) bytes[i + j] = static_cast<uint8_t>(r >> (8 * j));
  }
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
  static const char* kHex = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[bytes[i] >> 4]);
    out.push_back(kHex[bytes[i] & 0x0F]);
  }
  return out;
}

}  // namespace engine
