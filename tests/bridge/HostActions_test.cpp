// Inbound actions that reach other subsystems: reachability reports, the 3D page coming back on
// top, the user's voice input, the return from the background and the upvote's named clip.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "BridgeNetFixture.h"
#include "avatar/VessaAnimatorController.h"
#include "avatar/VirtualHumanMgr.h"
#include "conversation/WSMsgType.h"
#include "http/NetWorkMgr.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "screens/UIMgr.h"
#include "speech/TTSCore.h"

namespace {

using WebTTS::TTSCore;
using KindList = std::vector<int64_t>;

// Backend requests the layer started, by path: each one is logged as it starts ("... url:<base><path>
// webMethod:..."), whether or not its answer has come yet.
size_t Started(const test::LogCapture& log, const std::string& path) { return log.Count(path + " webMethod:"); }
constexpr const char* kNameQuery = "cooperation/app/userStatus/queryVirtualHuman";
constexpr const char* kBookingQuery = "cooperation/app/userStatus/queryCheckupAppointment";

// A question the server sees after everything sent before it, so that "nothing else was sent"
// can be told from "not sent yet".
void SendMarker(BridgeFixture& f) { f.Receive(BridgeFixture::Envelope("send_msg_from_app", "marker")); }

// ---- "action_send_network_reachable" ----

struct ReachableRow {
  const char* name;
  const char* token;  // nullptr: nobody logged in
  const char* data;
  bool ctrlSendNetworkState;
  bool heartbeat;
  bool backendQueries;  // the name and the exam booking asked for
  bool brokenNotice;
};

void PrintTo(const ReachableRow& row, std::ostream* os) { *os << row.name; }

class Reachable : public BridgeNetFixture, public ::testing::WithParamInterface<ReachableRow> {};

TEST_P(Reachable, FollowsTheTokenAndTheBackgroundFlag) {
  const auto& row = GetParam();
  if (row.token) {
    ASSERT_TRUE(Login(row.token));
  }
  VirtualHumanMgr::Instance()->IsChat(true);
  VirtualHumanMgr::isCtrlSendNetworkState = row.ctrlSendNetworkState;
  const size_t framesBefore = server->frames().size();
  log.Clear();
  sent.clear();

  Receive(Envelope("action_send_network_reachable", row.data));

  EXPECT_EQ(Started(log, kNameQuery), row.backendQueries ? 1u : 0u);
  EXPECT_EQ(Started(log, kBookingQuery), row.backendQueries ? 1u : 0u);
  EXPECT_EQ(sent.size(), row.brokenNotice ? 1u : 0u);
  if (row.brokenNotice) {
    EXPECT_NE(sent[0].find("网络异常"), std::string::npos);
  }
  EXPECT_EQ(VirtualHumanMgr::isSendNetworkState.get(), row.brokenNotice);
  EXPECT_EQ(VirtualHumanMgr::isCtrlSendNetworkState.get(), std::string(row.data).empty() && row.ctrlSendNetworkState)
      << "every non-empty report clears the flag";
  if (row.token) {
    SendMarker(*this);
    KindList expected;
    if (row.heartbeat) expected.push_back(WSMsgType::KEEP_ALIVE);
    expected.push_back(WSMsgType::SEND);
    EXPECT_EQ(KindsFrom(framesBefore, framesBefore + expected.size()), expected);
  } else {
    EXPECT_FALSE(client().m_ClientPingTimer) << "no heartbeat step";
    EXPECT_EQ(server->acceptedCount(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Reachable,
    ::testing::Values(
        ReachableRow{"UpWithToken", "tok-1", "1", false, true, true, false},
        ReachableRow{"UpWithoutAccount", "noLoginToken", "1", false, true, false, false},
        ReachableRow{"UpWithoutToken", nullptr, "1", false, false, false, false},
        ReachableRow{"UpAfterBackground", "tok-1", "1", true, true, true, false},
        ReachableRow{"DownAfterBackground", "tok-1", "0", true, false, false, true},
        ReachableRow{"DownOtherwise", "tok-1", "0", false, false, false, false},
        ReachableRow{"OtherValueAfterBackground", nullptr, "2", true, false, false, true},
        ReachableRow{"EmptyAfterBackground", "tok-1", "", true, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- "unity_page_on_top_layer" ----

using TopLayer = BridgeNetFixture;

TEST_F(TopLayer, AsksForAGuideAndReportsNoUse) {
  ASSERT_TRUE(Login("tok-1"));
  std::vector<bool> clicks;
  auto sub = VirtualHumanMgr::AnyUseClickAction.Subscribe([&](bool used) { clicks.push_back(used); });
  const size_t before = server->frames().size();
  Receive(Envelope("unity_page_on_top_layer", ""));
  EXPECT_EQ(clicks, std::vector<bool>{false});
  SendMarker(*this);
  EXPECT_EQ(KindsFrom(before, before + 2), (KindList{WSMsgType::MSG_GUIDE, WSMsgType::SEND}));
  const auto guide = boost::json::parse(server->frames()[before].data);
  EXPECT_FALSE(guide.at("firstGuideFlag").as_bool());
}

// ---- "on_audio_input" ----

struct AudioInputRow {
  const char* name;
  const char* data;
  bool muted;         // TTSCore::isMute after the message
  bool timerPaused;   // the no-speech timer after the message
  bool speechStopped;
};

void PrintTo(const AudioInputRow& row, std::ostream* os) { *os << row.name; }

class AudioInput : public BridgeFixture, public ::testing::WithParamInterface<AudioInputRow> {};

TEST_P(AudioInput, MutesOrUnmutesAndPausesOrContinuesTheNoSpeechTimer) {
  const auto& row = GetParam();
  auto* human = VirtualHumanMgr::Instance();
  auto* tts = TTSCore::Instance();
  // The user's voice input is the avatar's: it is taken only while the avatar's controller stands.
  t->engine().CreateNode("vessa_body")->AddComponent<VessaAnimatorController>();
  human->CreatNotSayNothingTimer();
  // Start from the opposite of what the row expects, so that each change is seen.
  const bool startMuted = std::string(row.data).empty() ? true : !row.muted;
  tts->SetChatSound(startMuted);
  human->StarOrPauseNotSayTimer(std::string(row.data).empty() ? false : !row.timerPaused);
  tts->CurrentPlayMessageId("m1");
  sent.clear();

  Receive(Envelope("on_audio_input", row.data));

  EXPECT_EQ(TTSCore::isMute.get(), row.muted);
  EXPECT_EQ(tts->audioSource->mute(), row.muted);
  EXPECT_EQ(tts->CurrentPlayMessageId(), row.speechStopped ? "" : "m1");
  EXPECT_EQ(sent.size(), row.speechStopped ? 1u : 0u) << "the host hears that the message ended";
  const float left = human->m_NotSayNothingTimer->GetTimeNow();
  t->Advance(5);
  const float moved = left - human->m_NotSayNothingTimer->GetTimeNow();
  EXPECT_NEAR(moved, row.timerPaused ? 0.0f : 5.0f, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AudioInput,
    ::testing::Values(AudioInputRow{"Speaking", "1", true, true, true},
                      AudioInputRow{"Thinking", "0", false, false, true},
                      AudioInputRow{"OtherValue", "7", false, false, true},
                      AudioInputRow{"Empty", "", true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- return from the background ----

struct ReturnRow {
  const char* name;
  const char* token;  // nullptr: nobody logged in
  bool chat;
  KindList frames;       // sent on return, before the marker
  bool loginPrompt;
  bool bookingQuery;
};

void PrintTo(const ReturnRow& row, std::ostream* os) { *os << row.name; }

class ReturnFromBackground : public BridgeNetFixture, public ::testing::WithParamInterface<ReturnRow> {};

TEST_P(ReturnFromBackground, RunsTheHeartbeatAndAsksForAGuideOrShowsTheLoginPrompt) {
  const auto& row = GetParam();
  if (row.token) {
    ASSERT_TRUE(Login(row.token));
  }
  VirtualHumanMgr::Instance()->IsChat(row.chat);
  std::vector<std::string> shown;
  auto sub = UIMgr::ShowUIFormsAction.Subscribe([&](const std::string& name) { shown.push_back(name); });
  t->engine().SetPaused(true);
  const size_t before = server->frames().size();
  log.Clear();
  t->engine().SetPaused(false);
  EXPECT_EQ(shown, row.loginPrompt ? std::vector<std::string>{"LoginUIForms"} : std::vector<std::string>{});
  EXPECT_EQ(Started(log, kBookingQuery), row.bookingQuery ? 1u : 0u);
  EXPECT_EQ(Started(log, kNameQuery), 0u) << "the return asks for the booking only";
  EXPECT_TRUE(log.Contains("程序恢复"));
  if (row.token) {
    SendMarker(*this);
    KindList expected = row.frames;
    expected.push_back(WSMsgType::SEND);
    EXPECT_EQ(KindsFrom(before, before + expected.size()), expected);
  } else {
    EXPECT_FALSE(client().m_ClientPingTimer) << "no heartbeat step";
    EXPECT_EQ(server->acceptedCount(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ReturnFromBackground,
    ::testing::Values(ReturnRow{"WithToken", "tok-1", false, {WSMsgType::KEEP_ALIVE, WSMsgType::MSG_GUIDE}, false, true},
                      // In chat mode no guide is asked for; the heartbeat step still runs.
                      ReturnRow{"WithTokenInChat", "tok-1", true, {WSMsgType::KEEP_ALIVE}, false, true},
                      ReturnRow{"WithoutAccount", "noLoginToken", false, {WSMsgType::KEEP_ALIVE, WSMsgType::MSG_GUIDE}, false, false},
                      ReturnRow{"WithoutToken", nullptr, false, {}, true, false},
                      ReturnRow{"WithoutTokenInChat", nullptr, true, {}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

using Background = BridgeFixture;

TEST_F(Background, AReturnWithoutAPauseDoesNothingAndLogsNothing) {
  Receive(Init("u1", ""));
  std::vector<std::string> shown;
  auto sub = UIMgr::ShowUIFormsAction.Subscribe([&](const std::string& name) { shown.push_back(name); });
  log.Clear();
  sent.clear();
  t->engine().SetPaused(false);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(sent.empty());
  EXPECT_FALSE(WebSocketClient::Instance()->m_ClientPingTimer);
}

// ---- the upvote's named clip ----

using Upvote = BridgeFixture;

TEST_F(Upvote, AnUpvotePlaysTheNamedClipAndOtherStatusesDoNot) {
  auto* tts = TTSCore::Instance();
  const auto like = engine::AudioClip::Create("点赞", std::vector<float>(8000, 0.0f), 1, 16000);
  tts->AddDictSoundsClip("点赞", like);
  Receive(Envelope("send_upvote_status", R"({"upvoteStatus":"0"})"));
  EXPECT_FALSE(tts->audioSource->clip());
  Receive(Envelope("send_upvote_status", R"({"upvoteStatus":"1"})"));
  EXPECT_EQ(tts->audioSource->clip(), like);
  EXPECT_TRUE(tts->audioSource->isPlaying());
}

}  // namespace
