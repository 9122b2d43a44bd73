// Texts the product uses in several places: the assistant's default name and the two voice styles
// a user can choose.
#pragma once

class StringConstants {
 public:
  static constexpr const char* defaultName = "Vessa";
  static constexpr const char* GentleVoiceStyle = "温婉贴心";
  static constexpr const char* CuteVoiceStyle = "俏皮可爱";
};
