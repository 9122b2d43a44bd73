#include "platform/audio/SilentAudioOutput.h"

namespace engine {

AudioOutput::VoiceId SilentAudioOutput::Start(std::shared_ptr<const AudioClip>, const VoiceSettings&) {
  return nextVoice_++;
}

}  // namespace engine
