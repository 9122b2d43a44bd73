// A piece of sound: a name and interleaved 32-bit float samples (nominally -1..1) with their
// channel count and sampling frequency. A clip never changes after it is created, so audio
// sources and output backends share it through std::shared_ptr and a sound device may read it on
// a thread of its own. Any thread.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/assets/Asset.h"

namespace engine {

class AudioClip : public Asset {
 public:
  AssetKind kind() const override { return AssetKind::AudioClip; }
  // A clip holding `samples` (frame after frame, one sample per channel in each frame). Invalid
  // shapes give nullptr and a log line: channels or frequency not positive, or a sample count
  // that is not a whole number of frames.
  static std::shared_ptr<const AudioClip> Create(std::string name, std::vector<float> samples, int channels,
                                                 int frequency);

  int channels() const { return channels_; }
  int frequency() const { return frequency_; }
  // Samples per channel.
  size_t frames() const { return samples_.size() / static_cast<size_t>(channels_); }
  // Seconds of sound.
  double length() const { return static_cast<double>(frames()) / frequency_; }
  std::span<const float> samples() const { return samples_; }
  // The sample of one channel in one frame; 0 outside the clip.
  float Sample(size_t frame, int channel) const;

 private:
  AudioClip(std::string name, std::vector<float> samples, int channels, int frequency)
      : Asset(std::move(name)), samples_(std::move(samples)), channels_(channels), frequency_(frequency) {}

  std::vector<float> samples_;
  int channels_;
  int frequency_;
};

}  // namespace engine
