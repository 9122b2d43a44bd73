// The play-status watcher of the speech audio player: once per frame it compares whether the
// player plays with the frame before and raises VirtualHumanMgr::AudioIsPlayAction(true) on each
// start and (false) on each end. A muted player counts as playing; a clip replaced by another
// within one frame makes no edge, and a clip that started and ran out between two looks makes
// both. Main thread only.
#pragma once

#include <cstdint>

#include "platform/Component.h"
#include "platform/Handle.h"
#include "platform/audio/AudioSource.h"

namespace WebTTS {

class AudioEvent : public engine::Component {
 public:
  // The player to watch (a scene setting): the speech audio player.
  engine::Handle<engine::AudioSource> audioSource;

  void Update() override;

 private:
  bool _lastPlayStatus = false;
  // The player's play count at the previous frame's look.
  uint64_t _lastPlayCount = 0;
};

}  // namespace WebTTS
