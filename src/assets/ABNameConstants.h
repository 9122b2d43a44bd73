// Every bundle name and resource name the loader asks for, and the three ordered name lists. A list's
// order is the order its resources are requested in; its bundle is released when the last one
// arrives. A bundle's name is also its file name in the streaming-assets folder.
#pragma once

#include <array>

// The text after a bundle name's last dot selects the handler in ABLoadMgr, so changing a suffix
// changes how its resources are treated.
class ABNameConstants {
 public:
  static constexpr const char* BGABName = "bg.prefab";
  static constexpr const char* BGResName = "bg";
  // Has no dot, so the dispatcher would take the whole name as the suffix and match no handler.
  static constexpr const char* UICommonABName = "uicommon";
  static constexpr const char* UIFormsABName = "uiforms.uiprefab";
  // A name appended here becomes the one whose arrival releases the bundle.
  static constexpr std::array<const char*, 7> UIFormsABAssetList = {
      "UITopForms", "LoginUIForms", "ChatUIForms", "GuideUIForms", "OptionalDishesUIForms", "TaskRecommendUIForms",
      "SilentUIForms"};
  static constexpr const char* SilentUIFormsABName = "silentuiforms.uiprefab";
  // Same text as the last entry of UIFormsABAssetList. ABLoadMgr::OnScreen compares resource names
  // alone, so this screen passes the last-entry test from either bundle, and the bundle it came
  // from is released.
  static constexpr const char* SilentUIFormsResName = "SilentUIForms";
  static constexpr const char* DressUpUIFormsABName = "dressupuiforms.uiprefab";
  static constexpr const char* DressUpUIFormsResName = "DressUpUIForms";
  static constexpr const char* VessaBodyABName = "vessa_body.prefab";
  static constexpr const char* VessaBodyResName = "vessa_body";
  // Each outfit's bundle and resource names are paired by ABLoadMgr::ClothABName, not by their
  // spelling.
  static constexpr const char* VessaNurseClothABName = "vessa_nursecloth.prefab";
  static constexpr const char* VessaNurseClothResName = "vessa_nursecloth";
  static constexpr const char* VessaGongfaClothABName = "vessa_gongfacloth.prefab";
  static constexpr const char* VessaGongfaClothResName = "vessa_gongfacloth";
  static constexpr const char* VessaSportsWearABName = "vessa_sportswear.prefab";
  static constexpr const char* VessaSportsWearResName = "vessa_sportswear";
  static constexpr const char* VessaCommonABName = "vessacommon";
  static constexpr const char* CommonSoundsABName = "commonsounds.audio";
  // The six constants below repeat these names one for one; a clip renamed in one place must be
  // renamed in the other.
  static constexpr std::array<const char*, 6> CommonSoundsResNameList = {"欢迎语", "网络异常", "网络连接",
                                                                         "无网络", "点赞",     "问答兜底"};
  static constexpr const char* WelcomeAudioResName = "欢迎语";
  static constexpr const char* NetworkBrokenAudioResName = "网络异常";
  static constexpr const char* NetworkReconnectAudioResName = "网络连接";
  static constexpr const char* StateOneNetWorkErrorAudioResName = "无网络";
  static constexpr const char* UpvoteAudioResName = "点赞";
  static constexpr const char* LongTimeNoReplyAudioResName = "问答兜底";
  // Matches neither of the other two audio bundles, so ABLoadMgr::OnAudio plays its clips without
  // storing them.
  static constexpr const char* FirstGuideSoundsABName = "firstguidesounds.audio";
  static constexpr const char* IOSusedFontABName = "z_iosusedfont.font";
  static constexpr const char* IOSusedFontResName = "SourceHanSansCN-Regular";
  static constexpr const char* LanguageStyleSoundsABName = "languagestyle.audio";
  static constexpr std::array<const char*, 2> LanguageStyleSoundsResNameList = {"温婉贴心", "俏皮可爱"};
};
