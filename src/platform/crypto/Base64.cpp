#include "platform/crypto/Base64.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace engine {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// One table per position in a group of four characters. Each entry holds the bits that character
// contributes, already placed in the three output bytes (byte k at bits 8k), so a group decodes
// to the OR of four look-ups. Characters outside the alphabet map to kInvalid, whose bit 24 no
// valid group can set: one OR over all groups tells whether any character was invalid.
constexpr uint32_t kInvalid = 0x01FFFFFF;

struct DecodeTables {
  uint32_t d0[256];
  uint32_t d1[256];
  uint32_t d2[256];
  uint32_t d3[256];
};

constexpr DecodeTables MakeDecodeTables() {
  DecodeTables t{};
  for (int c = 0; c < 256; ++c) t.d0[c] = t.d1[c] = t.d2[c] = t.d3[c] = kInvalid;
  for (uint32_t v = 0; v < 64; ++v) {
    const auto c = static_cast<unsigned char>(kAlphabet[v]);
    t.d0[c] = v << 2;
    t.d1[c] = (v >> 4) | ((v & 0x0F) << 12);
    t.d2[c] = ((v >> 2) << 8) | ((v & 0x03) << 22);
    t.d3[c] = v << 16;
  }
  return t;
}

constexpr DecodeTables kTables = MakeDecodeTables();

inline uint32_t Group(const unsigned char* s) {
  return kTables.d0[s[0]] | kTables.d1[s[1]] | kTables.d2[s[2]] | kTables.d3[s[3]];
}

// Stores a group's three bytes with one four-byte store where the byte after them may be written.
inline void StoreFour(uint8_t* d, uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(d, &v, 4);
  } else {
    d[0] = static_cast<uint8_t>(v);
    d[1] = static_cast<uint8_t>(v >> 8);
    d[2] = static_cast<uint8_t>(v >> 16);
  }
}

}  // namespace

std::string Base64::Encode(std::string_view bytes) {
  return Encode(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

std::string Base64::Encode(std::span<const uint8_t> bytes) {
  std::string out((bytes.size() + 2) / 3 * 4, '\0');
  char* d = out.data();
  const uint8_t* s = bytes.data();
  size_t left = bytes.size();
  for (; left >= 3; left -= 3, s += 3, d += 4) {
    const uint32_t v = (uint32_t{s[0]} << 16) | (uint32_t{s[1]} << 8) | s[2];
    d[0] = kAlphabet[v >> 18];
    d[1] = kAlphabet[(v >> 12) & 0x3F];
    d[2] = kAlphabet[(v >> 6) & 0x3F];
    d[3] = kAlphabet[v & 0x3F];
  }
  if (left > 0) {
    const uint32_t v = (uint32_t{s[0]} << 16) | (left == 2 ? uint32_t{s[1]} << 8 : 0);
    d[0] = kAlphabet[v >> 18];
    d[1] = kAlphabet[(v >> 12) & 0x3F];
    d[2] = left == 2 ? kAlphabet[(v >> 6) & 0x3F] : '=';
    d[3] = '=';
  }
  return out;
}

std::optional<size_t> Base64::DecodedSize(std::string_view text) {
  const size_t n = text.size();
  if (n % 4 != 0) return std::nullopt;
  if (n == 0) return 0;
  const size_t pad = text[n - 1] != '=' ? 0 : text[n - 2] != '=' ? 1 : 2;
  return n / 4 * 3 - pad;
}

std::optional<size_t> Base64::Decode(std::string_view text, std::span<uint8_t> out) {
  const auto size = DecodedSize(text);
  if (!size || out.size() < *size) return std::nullopt;
  if (text.empty()) return 0;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  uint8_t* d = out.data();
  const size_t groups = text.size() / 4;
  uint32_t seen = 0;

  // Every group but the last writes four bytes for its three: the fourth is overwritten by the
  // next group, so nothing lands past the decoded size. Four groups at a time while five are left.
  size_t i = 1;
  for (; i + 4 < groups; i += 4, s += 16, d += 12) {
    const uint32_t v0 = Group(s), v1 = Group(s + 4), v2 = Group(s + 8), v3 = Group(s + 12);
    seen |= v0 | v1 | v2 | v3;
    StoreFour(d, v0);
    StoreFour(d + 3, v1);
    StoreFour(d + 6, v2);
    StoreFour(d + 9, v3);
  }
  for (; i < groups; ++i, s += 4, d += 3) {
    const uint32_t v = Group(s);
    seen |= v;
    StoreFour(d, v);
  }

  // The last group may end in padding; the bits under it must be zero.
  const size_t tail = *size - (groups - 1) * 3;
  uint32_t v;
  if (tail == 3) {
    v = Group(s);
  } else if (tail == 2) {
    v = kTables.d0[s[0]] | kTables.d1[s[1]] | kTables.d2[s[2]];
    if ((v & 0x00FF0000) != 0) return std::nullopt;
  } else {
    v = kTables.d0[s[0]] | kTables.d1[s[1]];
    if ((v & 0x00FFFF00) != 0) return std::nullopt;
  }
  seen |= v;
  if (seen & ~0x00FFFFFFu) return std::nullopt;
  d[0] = static_cast<uint8_t>(v);
  if (tail > 1) d[1] = static_cast<uint8_t>(v >> 8);
  if (tail > 2) d[2] = static_cast<uint8_t>(v >> 16);
  return *size;
}

Base64::Run Base64::DecodeGroups(std::string_view text, std::span<uint8_t> out) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  uint8_t* d = out.data();
  const size_t groups = std::min(text.size() / 4, out.size() / 3);
  size_t i = 0;
  // Four groups at a time with one validity test; a block holding a bad character is left to the
  // loop below, which finds where the valid run ends.
  for (; i + 4 < groups; i += 4, s += 16, d += 12) {
    const uint32_t v0 = Group(s), v1 = Group(s + 4), v2 = Group(s + 8), v3 = Group(s + 12);
    if ((v0 | v1 | v2 | v3) & ~0x00FFFFFFu) break;
    StoreFour(d, v0);
    StoreFour(d + 3, v1);
    StoreFour(d + 6, v2);
    StoreFour(d + 9, v3);
  }
  // Four bytes are stored for three while a fourth byte of room is left; the last group stores
  // its three alone.
  for (; i + 1 < groups; ++i, s += 4, d += 3) {
    const uint32_t v = Group(s);
    if (v & ~0x00FFFFFFu) return Run{i * 4, i * 3};
    StoreFour(d, v);
  }
  if (i < groups) {
    const uint32_t v = Group(s);
    if (v & ~0x00FFFFFFu) return Run{i * 4, i * 3};
    d[0] = static_cast<uint8_t>(v);
    d[1] = static_cast<uint8_t>(v >> 8);
    d[2] = static_cast<uint8_t>(v >> 16);
    ++i;
  }
  return Run{i * 4, i * 3};
}

bool Base64::Decode(std::string_view text, std::vector<uint8_t>& out) {
  const auto size = DecodedSize(text);
  if (!size) {
    out.clear();
    return false;
  }
  out.resize(*size);
  if (!Decode(text, std::span(out))) {
    out.clear();
    return false;
  }
  return true;
}

}  // namespace engine
