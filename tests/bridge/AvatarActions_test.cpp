// The host actions that move the avatar: the user's voice input ("on_audio_input"), the switch to
// voice input ("send_switch_input_mode") and the return from the background, each only while the
// animation controller exists, with the no-speech timer paused or continued around the pose.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include <boost/json.hpp>

#include "../avatar/AnimationRig.h"
#include "speech/TTSCore.h"
#include "support/RowName.h"

namespace {

using namespace avatar_test;
using S = AnimationState;

std::string Envelope(const std::string& action, const std::string& data) {
  boost::json::object o{{"action", action}, {"data", data}};
  return boost::json::serialize(o);
}

struct HostRow {
  const char* name;
  const char* action;
  const char* data;
  std::optional<S> state;      // the pose afterwards; nullopt: the message was ignored
  std::optional<bool> paused;  // the no-speech timer afterwards; nullopt: untouched
  bool muted;
};
void PrintTo(const HostRow& row, std::ostream* os) { *os << row.name; }

class HostPoses : public AnimationRig, public ::testing::WithParamInterface<HostRow> {};

TEST_P(HostPoses, PoseAndNoSpeechTimer) {
  const auto& row = GetParam();
  Start(AllParameters(Kind::Bool));
  human().CreatNotSayNothingTimer();
  controller().PlayAni(S::speak, 2);
  // Start from the opposite of what the row expects, so each change is seen.
  const bool startPaused = row.paused ? !*row.paused : false;
  human().StarOrPauseNotSayTimer(startPaused);
  WebTTS::TTSCore::Instance()->SetChatSound(!row.muted);

  data().ReceiveFromHost(Envelope(row.action, row.data));

  EXPECT_EQ(controller().CurrentState(), row.state.value_or(S::speak));
  EXPECT_EQ(Written(), std::vector<std::string>{std::string(AnimationStateName(row.state.value_or(S::speak)))});
  EXPECT_EQ(!human().m_NotSayNothingTimer->isTimer, row.paused.value_or(startPaused));
  if (std::string(row.action) == "on_audio_input") {
    EXPECT_EQ(WebTTS::TTSCore::isMute.get(), row.state ? row.muted : !row.muted);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, HostPoses,
    ::testing::Values(HostRow{"UserSpeaks", "on_audio_input", "1", S::listen, true, true},
                      HostRow{"UserStopped", "on_audio_input", "0", S::think, false, false},
                      HostRow{"AudioInputOther", "on_audio_input", "5", S::idle, false, false},
                      HostRow{"AudioInputEmpty", "on_audio_input", "", std::nullopt, std::nullopt, false},
                      HostRow{"VoiceInputMode", "send_switch_input_mode", "2", S::readylisten, true, false},
                      HostRow{"TextInputMode", "send_switch_input_mode", "1", S::idle, false, false},
                      HostRow{"InputModeEmpty", "send_switch_input_mode", "", std::nullopt, std::nullopt, false}),
    test::RowName());

// Without the avatar the voice-input messages change nothing at all.
class WithoutAvatar : public AnimationRig, public ::testing::WithParamInterface<HostRow> {};

TEST_P(WithoutAvatar, TheMessageIsIgnored) {
  const auto& row = GetParam();
  Start(nullptr);
  human().CreatNotSayNothingTimer();
  WebTTS::TTSCore::Instance()->SetChatSound(false);
  data().ReceiveFromHost(Envelope(row.action, row.data));
  EXPECT_TRUE(human().m_NotSayNothingTimer->isTimer);
  EXPECT_FALSE(WebTTS::TTSCore::isMute.get());
}

INSTANTIATE_TEST_SUITE_P(Rows, WithoutAvatar,
                         ::testing::Values(HostRow{"UserSpeaks", "on_audio_input", "1", S::listen, true, true},
                                           HostRow{"VoiceInputMode", "send_switch_input_mode", "2", S::readylisten,
                                                   true, false}),
                         test::RowName());

// The user speaking locks the pose: the switch to voice input cannot take it away, the end of
// speaking can.
TEST_F(AnimationRig, TheUserSpeakingHoldsTheListeningPose) {
  Start(AllParameters(Kind::Bool));
  data().ReceiveFromHost(Envelope("on_audio_input", "1"));
  data().ReceiveFromHost(Envelope("send_switch_input_mode", "2"));
  EXPECT_EQ(controller().CurrentState(), S::listen);
  VirtualHumanMgr::SpeakAniIsPlayAction.Raise(true);
  EXPECT_EQ(controller().CurrentState(), S::listen) << "a clip does not speak over the user";
  data().ReceiveFromHost(Envelope("on_audio_input", "0"));
  EXPECT_EQ(controller().CurrentState(), S::think);
  EXPECT_EQ(Written(), std::vector<std::string>{"think"});
}

TEST_F(AnimationRig, TheReturnFromTheBackgroundRestsTheAvatar) {
  Start(AllParameters(Kind::Bool));
  controller().PlayAni(S::speak, 3);
  data().OnApplicationPause(true);
  EXPECT_EQ(controller().CurrentState(), S::speak);
  data().OnApplicationPause(false);
  EXPECT_EQ(controller().CurrentState(), S::idle);
  EXPECT_EQ(Written(), std::vector<std::string>{"idle"});
  // A return without a pause before it does nothing.
  controller().PlayAni(S::think);
  data().OnApplicationPause(false);
  EXPECT_EQ(controller().CurrentState(), S::think);
}

}  // namespace
