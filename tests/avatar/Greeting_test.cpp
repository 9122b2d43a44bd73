// The greeting of a user who is not logged in: the gesture once per run, asked for before the
// greeting counts as shown; on a device's first launch the recorded long welcome with the long
// speaking variants; later launches without the clip; the login prompt on a later NotLog; no
// greeting for a user who arrives with a token.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "AnimationRig.h"
#include "AvatarBundles.h"
#include "platform/audio/AudioSource.h"
#include "platform/store/Stores.h"
#include "screens/UIMgr.h"
#include "speech/TTSCore.h"
#include "support/RowName.h"

namespace {

using namespace avatar_test;
using S = AnimationState;

struct Greeting : AnimationRig {
  WebTTS::TTSCore& tts() { return *WebTTS::TTSCore::Instance(); }
  // A launch: the scene, the welcome clip known to the speech player, a few frames.
  void Launch(bool withAvatar = true) {
    // Idle, and a greeting state of one second (no clip) that goes back to Idle at its end.
    Start(withAvatar ? ActionMachine("hello", "Hello") : nullptr);
    tts().AddDictSoundsClip("欢迎语", Clip("欢迎语", 3.0));
  }
  std::string Playing() {
    const auto& source = tts().audioSource;
    return source && source->clip() && source->isPlaying() ? source->clip()->name() : "";
  }
};

struct LaunchRow {
  const char* name;
  int launch;  // 1: the device's first
  bool recordedWelcome;
};
void PrintTo(const LaunchRow& row, std::ostream* os) { *os << row.name; }

class Launches : public Greeting, public ::testing::WithParamInterface<LaunchRow> {};

TEST_P(Launches, TheGuestIsGreetedOnceWithTheGesture) {
  const auto& row = GetParam();
  for (int i = 0; i < row.launch; ++i) Launch();
  EXPECT_EQ(VirtualHumanMgr::isFirstOpen.get(), row.recordedWelcome);
  EXPECT_EQ(engine::Stores::Settings().GetString("FirstOpen"), "Yes");
  VirtualHumanMgr::isCanShowExpertChannelCard = true;

  data().UserToken("");

  EXPECT_TRUE(VirtualHumanMgr::isFirstWelcome);
  EXPECT_TRUE(VirtualHumanMgr::isNotShowSecondWelcome);
  EXPECT_FALSE(VirtualHumanMgr::isCanShowExpertChannelCard);
  EXPECT_EQ(Value(S::hello), 1) << "the gesture is asked for before the greeting counts as shown";
  EXPECT_EQ(controller().CurrentState(), S::hello);
  EXPECT_EQ(UIMgr::m_CurrentUIForms.get(), "ChatUIForms");
  EXPECT_EQ(VirtualHumanMgr::islongVoiceText.get(), row.recordedWelcome);
  EXPECT_EQ(Playing(), row.recordedWelcome ? "欢迎语" : "");
  // The recorded clip started during the gesture, which let it go by: speaking waits for the
  // gesture's end. Without a clip the gesture still holds speaking back.
  EXPECT_EQ(controller().istrigger, !row.recordedWelcome);
  EXPECT_EQ(Value(S::speak), 0);

  ranges.clear();
  draws = {7};
  t->Run(1.3, 0.05);
  EXPECT_EQ(animator().currentStateName(), "Idle");
  if (row.recordedWelcome) {
    EXPECT_EQ(ranges, (std::vector<Range>{{6, 7}})) << "the long welcome speaks with the long variants";
    EXPECT_EQ(Value(S::speak), 7);
  } else {
    EXPECT_TRUE(ranges.empty()) << "nothing plays, so nothing speaks";
    EXPECT_EQ(Value(S::speak), 0);
  }

  // A second NotLog in the same run (a logout) shows the login prompt and no second gesture.
  data().UserToken("tok-1");
  animator().ResetTrigger("hello");
  data().UserToken("");
  EXPECT_EQ(UIMgr::m_CurrentUIForms.get(), "LoginUIForms");
  EXPECT_EQ(Value(S::hello), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, Launches,
                         ::testing::Values(LaunchRow{"FirstLaunch", 1, true}, LaunchRow{"LaterLaunch", 2, false}),
                         test::RowName());

TEST_F(Greeting, AUserWhoArrivesWithATokenIsNotGreeted) {
  Launch();
  data().UserToken("tok-1");
  EXPECT_EQ(Value(S::hello), 0);
  EXPECT_EQ(Playing(), "");
  EXPECT_FALSE(VirtualHumanMgr::isNotShowSecondWelcome);
  data().UserToken("");
  EXPECT_EQ(UIMgr::m_CurrentUIForms.get(), "LoginUIForms") << "a logout shows the login prompt";
  EXPECT_EQ(Value(S::hello), 0);
}

TEST_F(Greeting, WithoutTheAvatarTheGreetingStillCounts) {
  Launch(/*withAvatar=*/false);
  data().UserToken("");
  EXPECT_TRUE(VirtualHumanMgr::isFirstWelcome);
  EXPECT_TRUE(VirtualHumanMgr::isNotShowSecondWelcome);
  EXPECT_EQ(Playing(), "欢迎语");
  EXPECT_EQ(UIMgr::m_CurrentUIForms.get(), "ChatUIForms");
}

}  // namespace
