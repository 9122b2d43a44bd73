// The avatar's states. The animation state machine has one parameter per state it supports, named
// exactly like the state here ("idle", "speak", "yindao3", ...); writing that parameter is the only
// way the program selects a state.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

enum class AnimationState : int32_t {
  None = 0,
  idle = 1,
  idleAction = 2,
  speak = 3,
  hello = 4,
  yindao1 = 5,
  yindao2 = 6,
  yindao3 = 7,
  yindao4 = 8,
  jiayou = 9,
  dianzan = 10,
  shiwang = 11,
  guzhang = 12,
  weixiao = 13,
  kaixin = 14,
  sikao = 15,
  readylisten = 16,
  listen = 17,
  think = 18,
  clickchat1 = 19,
  clickchat2 = 20,
  clickchat3 = 21,
  listenAction = 22,
  baofan = 23,
  shoushi = 24,
  shenlanyao = 25,
  dahaqian = 26,
  guanxin = 27,
};

// The state's name, which is also the name of its parameter; "" for a value outside the list.
constexpr std::string_view AnimationStateName(AnimationState state) {
  constexpr std::array<std::string_view, 28> names = {
      "None",        "idle",       "idleAction", "speak",      "hello",    "yindao1",      "yindao2",
      "yindao3",     "yindao4",    "jiayou",     "dianzan",    "shiwang",  "guzhang",      "weixiao",
      "kaixin",      "sikao",      "readylisten", "listen",    "think",    "clickchat1",   "clickchat2",
      "clickchat3",  "listenAction", "baofan",   "shoushi",    "shenlanyao", "dahaqian",   "guanxin"};
  const auto i = static_cast<int32_t>(state);
  return i >= 0 && i < static_cast<int32_t>(names.size()) ? names[static_cast<size_t>(i)] : std::string_view();
}
