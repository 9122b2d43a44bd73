// The loader's operations and its dispatcher inside the main scene: the recorded voice lines (the
// common clips once per run with the one asked for played, the voice-style samples kept, a first-run
// speech played and not kept), the personalisation panel, the font, and the release rule of each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../avatar/AvatarScene.h"
#include "support/RowName.h"

namespace {

using namespace avatar_test;

struct Loader : AvatarScene {
  void SetUp() override {
    AvatarScene::SetUp();
    Start();
    Frames(2);
  }
  std::string Playing() {
    const auto& clip = tts().audioSource->clip();
    return clip && tts().audioSource->isPlaying() ? clip->name() : "";
  }
  std::vector<std::string> Named() {
    std::vector<std::string> names;
    for (const auto& [name, clip] : tts().SoundsClipDict()) names.push_back(name);
    return names;
  }
  // Lines of the log that start with `bundle`: its release lines.
  std::vector<std::string> Releases(const std::string& bundle) {
    std::vector<std::string> out;
    for (const auto& line : log.lines()) {
      if (line.rfind(bundle, 0) == 0) out.push_back(line);
    }
    return out;
  }
};

const std::vector<std::string> kCommon = {"欢迎语", "网络异常", "网络连接", "无网络", "点赞", "问答兜底"};

// Requests of common clips: each entry is one request, "|" lets the loads arrive in between.
struct CommonRow {
  const char* name;
  std::vector<std::string> requests;
  std::string played;
};

void PrintTo(const CommonRow& row, std::ostream* os) { *os << row.name; }

class CommonSounds : public Loader, public ::testing::WithParamInterface<CommonRow> {};

TEST_P(CommonSounds, LoadOncePerRunAndPlayTheFirstOneAskedFor) {
  for (const auto& request : GetParam().requests) {
    if (request == "|") {
      Frames(2);
    } else {
      loader().LoadABCommonSounds(request);
    }
  }
  Frames(2);
  EXPECT_EQ(OpenedCount("commonsounds.audio"), 1u);
  EXPECT_EQ(Playing(), GetParam().played);
  EXPECT_EQ(tts().audioSource->playCount(), 1u) << "only the one asked for is played";
  EXPECT_EQ(loader().tempresName, "");
  EXPECT_TRUE(loader().isloadCommonSounds);
  for (const auto& name : kCommon) EXPECT_TRUE(tts().SoundsClipDict().at(name)) << name;
  EXPECT_EQ(Releases("commonsounds.audio"), std::vector<std::string>{"commonsounds.audio0"});
}

INSTANTIATE_TEST_SUITE_P(Rows, CommonSounds,
                         ::testing::Values(CommonRow{"One", {"点赞"}, "点赞"},
                                           CommonRow{"TwoBeforeTheyArrive", {"点赞", "欢迎语"}, "点赞"},
                                           CommonRow{"SecondAfterTheyArrived", {"问答兜底", "|", "欢迎语"}, "问答兜底"}),
                         test::RowName());

TEST_F(Loader, TheSpeechPlayerAsksForAMissingCommonClipAndLaterPlaysItFromItsMap) {
  tts().SetABCommonSoundResClip("网络异常");
  EXPECT_EQ(loader().tempresName, "网络异常");
  Frames(2);
  EXPECT_EQ(Playing(), "网络异常");
  tts().SetABCommonSoundResClip("点赞");
  EXPECT_EQ(Playing(), "点赞") << "played from the map, at once";
  EXPECT_EQ(OpenedCount("commonsounds.audio"), 1u);
}

TEST_F(Loader, AMissingCommonClipIsKeptEmptyAndTheListStillReleasesItsBundle) {
  bundles->WriteClips("commonsounds.audio", {"欢迎语", "网络异常", "网络连接", "点赞"});  // no "无网络", no "问答兜底"
  loader().LoadABCommonSounds("无网络");
  Frames(2);
  EXPECT_EQ(Named(), (std::vector<std::string>{"无网络", "欢迎语", "点赞", "网络异常", "网络连接", "问答兜底"}));
  EXPECT_FALSE(tts().SoundsClipDict().at("无网络"));
  EXPECT_FALSE(tts().SoundsClipDict().at("问答兜底"));
  EXPECT_EQ(Playing(), "");
  EXPECT_FALSE(Cached("commonsounds.audio"));
  tts().SetABCommonSoundResClip("问答兜底");
  EXPECT_EQ(Playing(), "") << "asking for it later plays nothing";
}

TEST_F(Loader, AFirstRunSpeechIsPlayedNotKeptAndItsBundleStaysOpen) {
  loader().LoadABFirstGuideSounds("firstGuide1");
  Frames(2);
  EXPECT_EQ(Playing(), "firstGuide1");
  EXPECT_FALSE(tts().SoundsClipDict().contains("firstGuide1"));
  EXPECT_TRUE(Cached("firstguidesounds.audio"));
  loader().LoadABFirstGuideSounds("firstGuide2");
  Frames(2);
  EXPECT_EQ(Playing(), "firstGuide2");
  EXPECT_EQ(OpenedCount("firstguidesounds.audio"), 1u);
  loader().LoadABFirstGuideSounds("firstGuide9");
  Frames(2);
  EXPECT_EQ(Playing(), "") << "a missing first-run clip plays nothing";
}

TEST_F(Loader, TheVoiceStyleSamplesAreKeptAndTheirBundleReleasedAfterTheLast) {
  loader().LoadLanguageStyleSounds();
  Frames(2);
  EXPECT_EQ(Named(), (std::vector<std::string>{"俏皮可爱", "温婉贴心"}));
  EXPECT_EQ(Playing(), "");
  EXPECT_EQ(Releases("languagestyle.audio"), std::vector<std::string>{"languagestyle.audio0"});
  tts().SetLanguageStyleSoundResClip("俏皮可爱");
  EXPECT_EQ(Playing(), "俏皮可爱");
}

TEST_F(Loader, VoiceClipsArrivingWithoutTheSpeechPlayerAreDropped) {
  loader().LoadLanguageStyleSounds();
  t->engine().Destroy(tts().node());
  Frames(2);
  ASSERT_FALSE(WebTTS::TTSCore::Instance());
  EXPECT_TRUE(Cached("languagestyle.audio")) << "nothing arrived, so nothing released";
}

TEST_F(Loader, ThePersonalisationPanelIsBuiltUnderTheScreensAndItsBundleReleasedAtOnce) {
  loader().LoadDressUpUIForms();
  Frames(2);
  ASSERT_TRUE(loader().UIForms->Find("DressUpUIForms"));
  EXPECT_EQ(Releases("dressupuiforms.uiprefab"), std::vector<std::string>{"dressupuiforms.uiprefab0"});
  loader().LoadDressUpUIForms();
  EXPECT_EQ(OpenedCount("dressupuiforms.uiprefab"), 2u) << "a second request opens the file again";
}

TEST_F(Loader, TheFontBundleIsReleasedAndAMissingFontLeavesItOpen) {
  log.Clear();
  loader().InitFontAsset();
  Frames(2);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"z_iosusedfont.font0"});
  engine::BundleWriter empty;
  empty.AddText("other", engine::AssetKind::Text, "x");
  bundles->Write("z_iosusedfont.font", empty);
  loader().InitFontAsset();
  Frames(2);
  EXPECT_TRUE(Cached("z_iosusedfont.font"));
}

TEST_F(Loader, AnOutfitNameWithoutABundleRequestsNothing) {
  Receive(Init("u1", ""));
  Frames(3);
  const size_t opens = opened.size();
  log.Clear();
  loader().LoadVessaClothAsset("vessa_old");
  loader().LoadVessaClothAsset("");
  Frames(2);
  EXPECT_EQ(opened.size(), opens);
  EXPECT_TRUE(log.lines().empty());
}

using LoaderScreens = AvatarScene;

TEST_F(LoaderScreens, AMissingLastScreenLeavesTheScreenBundleOpenAndTheOthersBuilt) {
  std::vector<std::pair<std::string, json::object>> screens;
  for (const char* name : {"UITopForms", "LoginUIForms", "ChatUIForms", "GuideUIForms", "OptionalDishesUIForms",
                           "TaskRecommendUIForms"}) {
    screens.emplace_back(name, NodeJ(name));
  }
  bundles->WritePrefabs("uiforms.uiprefab", screens);
  Start();
  Frames(2);
  EXPECT_EQ(loader().UIForms->childCount(), 6u);
  EXPECT_TRUE(Cached("uiforms.uiprefab"));
  EXPECT_TRUE(log.Contains("screen SilentUIForms is missing from uiforms.uiprefab"));
}

TEST_F(LoaderScreens, WithoutTheirBundlesNothingIsBuiltAndNothingBreaks) {
  for (const char* bundle : {"bg.prefab", "uiforms.uiprefab", "vessa_body.prefab", "Android"}) bundles->Remove(bundle);
  Start();
  Frames(3);
  EXPECT_EQ(loader().UIForms->childCount(), 0u);
  EXPECT_FALSE(human().m_vessabody);
  EXPECT_FALSE(t->engine().FindRoot("bg"));
  EXPECT_EQ(SentCount("native_rec_get_init_data"), 0u);
}

}  // namespace
