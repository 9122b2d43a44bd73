// The output that plays nothing: voices only get ids. The default output, and the one tests run
// with (the sources' playheads run on the engine clock all the same). Main thread only.
#pragma once

#include "platform/audio/AudioOutput.h"

namespace engine {

class SilentAudioOutput : public AudioOutput {
 public:
  AudioOutputKind kind() const override { return AudioOutputKind::Silent; }
  VoiceId Start(std::shared_ptr<const AudioClip> clip, const VoiceSettings& settings) override;
  void Change(VoiceId, const VoiceSettings&) override {}
  void Stop(VoiceId) override {}

 private:
  VoiceId nextVoice_ = 1;
};

}  // namespace engine
