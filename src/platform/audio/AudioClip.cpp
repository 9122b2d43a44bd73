#include "platform/audio/AudioClip.h"

#include "platform/Log.h"

namespace engine {

std::shared_ptr<const AudioClip> AudioClip::Create(std::string name, std::vector<float> samples, int channels,
                                                   int frequency) {
  if (channels <= 0 || frequency <= 0) {
    Log::Error("AudioClip \"" + name + "\" not created: " + std::to_string(channels) + " channels at " +
               std::to_string(frequency) + " Hz");
    return nullptr;
  }
  if (samples.size() % static_cast<size_t>(channels) != 0) {
    Log::Error("AudioClip \"" + name + "\" not created: " + std::to_string(samples.size()) +
               " samples are no whole number of " + std::to_string(channels) + "-channel frames");
    return nullptr;
  }
  return std::shared_ptr<const AudioClip>(new AudioClip(std::move(name), std::move(samples), channels, frequency));
}

float AudioClip::Sample(size_t frame, int channel) const {
  if (channel < 0 || channel >= channels_ || frame >= frames()) return 0;
  return samples_[frame * static_cast<size_t>(channels_) + static_cast<size_t>(channel)];
}

}  // namespace engine
