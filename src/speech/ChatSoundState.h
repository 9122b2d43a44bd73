// Whether chat speech is heard (sonance) or muted by the host. Plain value type.
#pragma once

namespace WebTTS {

enum class ChatSoundState { sonance = 0, mute = 1 };

}  // namespace WebTTS
