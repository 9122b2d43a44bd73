// An output that writes every clip it is asked to play to its own 16-bit PCM .wav file in a
// folder, for inspection: "<counter>_<clip name>.wav", the counter of this output from 0001 on
// and the name made safe as a file name. The whole clip is written when the voice starts, as the
// clip holds it: volume, mute, pauses, loops and an early stop are not applied. A file that
// cannot be written is logged and skipped. Main thread only (files are written synchronously).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/audio/AudioOutput.h"

namespace engine {

class WavAudioOutput : public AudioOutput {
 public:
  // Creates the folder if it does not exist yet.
  explicit WavAudioOutput(std::filesystem::path folder);

  AudioOutputKind kind() const override { return AudioOutputKind::Wav; }
  VoiceId Start(std::shared_ptr<const AudioClip> clip, const VoiceSettings& settings) override;
  void Change(VoiceId, const VoiceSettings&) override {}
  void Stop(VoiceId) override {}

  const std::filesystem::path& folder() const { return folder_; }
  // The file the next started voice goes to.
  std::filesystem::path NextPath(std::string_view clipName) const;
  // A clip name as a file name part: ASCII letters, digits, "-", "." and "_" and other valid
  // UTF-8 characters stay; every other byte becomes "_"; at most 64 bytes; "clip" when empty.
  static std::string SafeName(std::string_view name);
  // The bytes of a .wav file (RIFF, PCM, 16 bits) holding the clip; nullopt for a clip too large
  // for the format's header fields.
  static std::optional<std::string> Encode(const AudioClip& clip);

 private:
  std::filesystem::path folder_;
  VoiceId nextVoice_ = 1;
};

}  // namespace engine
