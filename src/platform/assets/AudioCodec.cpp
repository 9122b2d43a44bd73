/*
 * Packs a clip as a ten-byte header (channels, frequency, frame count) followed by 16-bit samples,
 * and unpacks it again. Decode settles the header and the exact sample size before it allocates,
 * so its read loop can ignore the result of each read. Both directions scale by 32767, so a stored
 * value survives a round trip, except -32768, which comes back as -32767.
 */
#include "platform/assets/AudioCodec.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/assets/ByteReader.h"
#include "platform/assets/ByteWriter.h"

namespace engine {

namespace {

constexpr float kFullScale = 32767.0f;

}  // namespace

std::vector<uint8_t> AudioCodec::Encode(const AudioClip& clip) {
  ByteWriter w;
  w.Reserve(10 + clip.samples().size() * 2);
  w.U16(static_cast<uint16_t>(clip.channels()));
  w.U32(static_cast<uint32_t>(clip.frequency()));
  w.U32(static_cast<uint32_t>(clip.frames()));
  for (const float s : clip.samples()) {
    // NaN is replaced first, because clamp would pass it on and lround has no defined result for
    // it.
    const float clipped = std::isnan(s) ? 0.0f : std::clamp(s, -1.0f, 1.0f);
    // 0.5 becomes 16383.5, which lround takes away from zero to 16384.
    w.U16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(clipped * kFullScale))));
  }
  return std::move(w.bytes());
}

std::shared_ptr<const AudioClip> AudioCodec::Decode(std::span<const uint8_t> bytes, std::string name,
                                                    std::string& why) {
  ByteReader r(bytes);
  uint16_t channels = 0;
  uint32_t frequency = 0, frames = 0;
  if (!r.U16(channels) || !r.U32(frequency) || !r.U32(frames)) {
    why = "truncated audio header";
    return nullptr;
  }
  // The INT_MAX bound keeps the cast of the frequency to int below in range.
  if (channels == 0 || frequency == 0 || frequency > INT_MAX) {
    why = std::to_string(channels) + " channels at " + std::to_string(frequency) + " Hz";
    return nullptr;
  }
  const uint64_t samples = uint64_t{frames} * channels;
  // The size must match exactly: 3 frames of 2 channels need 12 bytes, and 11 or 13 are refused.
  if (!r.Fits(samples, 2) || r.left() != samples * 2) {
    why = std::to_string(frames) + " frames of " + std::to_string(channels) + " channels in " +
          std::to_string(r.left()) + " sample bytes";
    return nullptr;
  }
  std::vector<float> out(samples);
  for (float& s : out) {
    uint16_t raw = 0;
    r.U16(raw);
    // -32768 / 32767 lies just below -1, so it is raised to -1.
    s = std::max(-1.0f, static_cast<float>(static_cast<int16_t>(raw)) / kFullScale);
  }
  auto clip = AudioClip::Create(std::move(name), std::move(out), channels, static_cast<int>(frequency));
  if (!clip) why = "not a valid clip";
  return clip;
}

}  // namespace engine
