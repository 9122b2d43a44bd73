// Texts the product uses in several places: the assistant's default name, the two voice styles
// a user can choose, and where each outfit's mesh hangs in its asset.
#pragma once

class StringConstants {
 public:
  static constexpr const char* defaultName = "Vessa";
  static constexpr const char* GentleVoiceStyle = "温婉贴心";
  static constexpr const char* CuteVoiceStyle = "俏皮可爱";
  static constexpr const char* VessaNurseClothPath = "Virtal_hunman/DeformationSystem/group3/clothing";
  static constexpr const char* VessaGongfaClothPath = "Virtal_hunman/DeformationSystem/group3/gongfu2";
  static constexpr const char* VessaSportSwearPath = "Virtal_hunman/DeformationSystem/group3/yungdongfu_c3";
};
