// The play-status watcher: one edge per start and per end of playback, never two alike in a row.
#include <gtest/gtest.h>

#include <vector>

#include "avatar/VirtualHumanMgr.h"
#include "platform/audio/AudioSource.h"
#include "speech/AudioEvent.h"
#include "support/TestEngine.h"

namespace {

struct Watcher : ::testing::Test {
  test::TestEngine t;
  engine::AudioSource* player = nullptr;
  std::vector<bool> edges;
  engine::Subscription sub = VirtualHumanMgr::AudioIsPlayAction.Subscribe([this](bool p) { edges.push_back(p); });

  Watcher() {
    engine::Node* node = t.engine().CreateNode("TTSAudio");
    player = node->AddComponent<engine::AudioSource>();
    node->AddComponent<WebTTS::AudioEvent>()->audioSource = player;
    t.Frame();
  }
  static std::shared_ptr<const engine::AudioClip> Clip(double seconds) {
    return engine::AudioClip::Create("tts", std::vector<float>(static_cast<size_t>(seconds * 16000), 0.1f), 1, 16000);
  }
};

TEST_F(Watcher, RaisesOncePerStartAndOncePerEnd) {
  player->SetClip(Clip(0.5));
  player->Play();
  t.Frame();
  t.Advance(0.2);
  EXPECT_EQ(edges, (std::vector<bool>{true}));
  t.Advance(0.29);
  EXPECT_EQ(edges, (std::vector<bool>{true}));
  t.Advance(0.02);
  EXPECT_EQ(edges, (std::vector<bool>{true, false}));
  t.Run(1);
  EXPECT_EQ(edges, (std::vector<bool>{true, false}));
}

TEST_F(Watcher, AClipReplacedWithinAFrameMakesNoEdge) {
  player->SetClip(Clip(0.5));
  player->Play();
  t.Advance(0.1);
  player->SetClip(Clip(0.5));
  player->Play();
  t.Advance(0.1);
  EXPECT_EQ(edges, (std::vector<bool>{true}));
}

// A clip shorter than a frame starts after one look and has run out by the next: its start and
// its end are still raised, in that order, so the queue that waits for the end moves on.
TEST_F(Watcher, AClipThatStartsAndEndsBetweenTwoFramesMakesBothEdges) {
  player->SetClip(Clip(0.003));
  player->Play();
  t.Advance(0.05);
  EXPECT_EQ(edges, (std::vector<bool>{true, false}));
  t.Advance(0.05);
  EXPECT_EQ(edges, (std::vector<bool>{true, false}));
  // A handler of the end that starts another short clip gets its edges on the next look.
  bool replayed = false;
  engine::Subscription again = VirtualHumanMgr::AudioIsPlayAction.Subscribe([&](bool p) {
    if (!p && !replayed && edges.size() == 4) {
      replayed = true;
      player->Play();
    }
  });
  player->Play();
  t.Advance(0.05);
  t.Advance(0.05);
  EXPECT_EQ(edges, (std::vector<bool>{true, false, true, false, true, false}));
}

TEST_F(Watcher, AMutedPlayerStillCountsAsPlaying) {
  player->SetMute(true);
  player->SetClip(Clip(0.5));
  player->Play();
  t.Advance(0.1);
  EXPECT_EQ(edges, (std::vector<bool>{true}));
  player->Stop();
  t.Frame();
  EXPECT_EQ(edges, (std::vector<bool>{true, false}));
}

TEST_F(Watcher, AWatcherWithoutAPlayerRaisesNothing) {
  t.engine().CreateNode("Other")->AddComponent<WebTTS::AudioEvent>();
  player->SetClip(Clip(0.5));
  player->Play();
  t.Advance(0.1);
  t.Advance(1);
  EXPECT_EQ(edges, (std::vector<bool>{true, false}));
}

}  // namespace
