// An audio output for tests that remembers every clip it was asked to play and every stop.
#pragma once

#include <memory>
#include <vector>

#include "platform/audio/AudioOutput.h"

class RecordingAudioOutput : public engine::AudioOutput {
 public:
  engine::AudioOutputKind kind() const override { return engine::AudioOutputKind::Silent; }
  VoiceId Start(std::shared_ptr<const engine::AudioClip> clip, const VoiceSettings& settings) override {
    started.push_back(clip);
    mutedAtStart.push_back(settings.mute);
    return nextVoice_++;
  }
  void Change(VoiceId, const VoiceSettings&) override {}
  void Stop(VoiceId voice) override { stopped.push_back(voice); }

  std::vector<std::shared_ptr<const engine::AudioClip>> started;
  std::vector<bool> mutedAtStart;
  std::vector<VoiceId> stopped;

 private:
  VoiceId nextVoice_ = 1;
};
