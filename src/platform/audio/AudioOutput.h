// Where the audio sources' sound goes. A source that starts playing hands its clip to the output
// as a voice, tells it when its settings change and when it stops; the source keeps its own
// playhead on the engine's real-time clock, so what an output does never changes when a clip
// ends. Outputs are called on the main thread only; an output may do its work on a thread of its
// own (a sound device pulls samples from its callback thread), which is why a voice gets the
// immutable clip by shared pointer and its settings by value.
//
// One output is current per runtime (silent until one is installed; a new runtime starts silent
// again). Create() builds one from the kind and folder a runtime is configured with.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/audio/AudioClip.h"

namespace engine {

enum class AudioOutputKind {
  Silent,  // plays nothing
  Wav,     // writes each played clip to a .wav file in a folder
  Device,  // the sound device through SDL2 (silent when none can be opened)
};

class AudioOutput {
 public:
  using VoiceId = uint64_t;
  struct VoiceSettings {
    float volume = 1;
    bool mute = false;
    bool loop = false;
    bool paused = false;
  };

  virtual ~AudioOutput() = default;

  virtual AudioOutputKind kind() const = 0;
  // Starts playing a clip from its beginning; returns the voice's id (never 0).
  virtual VoiceId Start(std::shared_ptr<const AudioClip> clip, const VoiceSettings& settings) = 0;
  virtual void Change(VoiceId voice, const VoiceSettings& settings) = 0;
  // Ends a voice; unknown or ended voices are ignored.
  virtual void Stop(VoiceId voice) = 0;

  // The kind named by a text: "silent" (or ""), "wav", "device", in any letter case.
  static std::optional<AudioOutputKind> ParseKind(std::string_view text);
  static std::string_view KindName(AudioOutputKind kind);
  // An output of the kind; `folder` is where a WAV output writes. What cannot be built (a WAV
  // output without a folder, a sound device that does not open, an unknown kind) is logged and
  // gives a silent output.
  static std::shared_ptr<AudioOutput> Create(AudioOutputKind kind, const std::string& folder);
  static std::shared_ptr<AudioOutput> Create(std::string_view kind, const std::string& folder);

  // The output sources start their voices on; nullptr installs the silent one.
  static std::shared_ptr<AudioOutput> Current();
  static void SetCurrent(std::shared_ptr<AudioOutput> output);
};

}  // namespace engine
