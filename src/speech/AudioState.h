// Whether the chat speech queue is playing a clip. Plain value type.
#pragma once

namespace WebTTS {

enum class AudioState { IsPlaying = 0, Stop = 1 };

}  // namespace WebTTS
