#include "speech/AudioEvent.h"

#include "avatar/VirtualHumanMgr.h"

namespace WebTTS {

void AudioEvent::Update() {
  const bool playing = audioSource && audioSource->isPlaying();
  const uint64_t plays = audioSource ? audioSource->playCount() : _lastPlayCount;
  // A clip that started after the previous look and ran out before this one still had its start
  // and its end, and whoever waits for the end of playback must hear it.
  const bool missedClip = !playing && !_lastPlayStatus && plays != _lastPlayCount;
  // Stored first: a handler may stop or start the player again, which the next look sees.
  _lastPlayCount = plays;
  if (missedClip) {
    VirtualHumanMgr::AudioIsPlayAction.Raise(true);
    VirtualHumanMgr::AudioIsPlayAction.Raise(false);
    return;
  }
  if (playing == _lastPlayStatus) return;
  _lastPlayStatus = playing;
  VirtualHumanMgr::AudioIsPlayAction.Raise(playing);
}

}  // namespace WebTTS
