// The avatar's moods. Each is a boolean parameter of the animation state machine named like the
// mood; a mood is independent of the avatar's state.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

enum class AnimationEmotionState : int32_t { nomood = 0, angry = 1, positive = 2, negative = 3 };

// The mood's name, which is also the name of its parameter; "" for a value outside the list.
constexpr std::string_view AnimationEmotionStateName(AnimationEmotionState state) {
  constexpr std::array<std::string_view, 4> names = {"nomood", "angry", "positive", "negative"};
  const auto i = static_cast<int32_t>(state);
  return i >= 0 && i < static_cast<int32_t>(names.size()) ? names[static_cast<size_t>(i)] : std::string_view();
}
