#include "speech/AudioEvent.h"

#include "avatar/VirtualHumanMgr.h"

namespace WebTTS {

void AudioEvent::Update() {
  const bool playing = audioSource && audioSource->isPlaying();
  if (playing == _lastPlayStatus) return;
  // Stored first: a handler may stop or start the player again.
  _lastPlayStatus = playing;
  VirtualHumanMgr::AudioIsPlayAction.Raise(playing);
}

}  // namespace WebTTS
