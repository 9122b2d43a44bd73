// The bundle encoding of an audio clip (see BundleFormat.h): 16-bit PCM, decoded to float samples
// in -1..1. Any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"

namespace engine {

class AudioCodec {
 public:
  // Samples outside -1..1 are clipped.
  static std::vector<uint8_t> Encode(const AudioClip& clip);
  // nullptr, with the fault in `why`, when the bytes are not a clip.
  static std::shared_ptr<const AudioClip> Decode(std::span<const uint8_t> bytes, std::string name, std::string& why);
};

}  // namespace engine
