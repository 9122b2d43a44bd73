// The hot path of a streamed answer: one conversation frame holding one "LLM文本" chunk of about
// eight Chinese characters, from the socket's message handler to the host sink receiving the
// growing "text" card (card inside NativeData inside the envelope), in chat mode with the log off.
// Each iteration plays one whole stream of 10, 100 or 1,000 chunks; "chunks/s" is the rate and
// "host_bytes/chunk" the mean envelope size the host receives per chunk.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "avatar/VirtualHumanMgr.h"
#include "bridge/ProjectData.h"
#include "conversation/WebSocketClient.h"
#include "host/MainScene.h"
#include "platform/HostLink.h"
#include "platform/Log.h"
#include "support/TestEngine.h"

namespace {

constexpr std::array<const char*, 6> kChunks = {"健康的生活需要坚", "持每天适量运动，", "保持规律的作息时",
                                                "间和均衡的饮食。", "多喝水少熬夜可以", "让身体更有活力！"};
// More streams than the table keeps, so every stream id is new again when its turn comes.
constexpr int kStreams = 17;

std::string Frame(const std::string& id, int index, int count, bool withReplyId) {
  boost::json::object data{{"id", id},
                           {"content", kChunks[static_cast<size_t>(index) % kChunks.size()]},
                           {"questionId", "q-" + id},
                           {"isStart", index == 0},
                           {"isEnd", index + 1 == count},
                           {"hasLongAnswer", false},
                           {"simQues", boost::json::array()},
                           {"healthLabel", ""},
                           {"buttonType", boost::json::array()}};
  boost::json::object item{{"type", "LLM文本"}, {"data", std::move(data)}};
  boost::json::object frame{{"msgType", 3}, {"msgData", boost::json::array{std::move(item)}}};
  if (withReplyId) frame["replyId"] = id + "-" + std::to_string(index);
  return boost::json::serialize(frame);
}

struct ReplyScene {
  test::TestEngine t;
  uint64_t bytes = 0;
  uint64_t envelopes = 0;

  ReplyScene() {
    engine::Log::SetEnabled(false);
    // Cards only: the speech queue's play-status notices (the chat sound starts muted, so nothing
    // is synthesised) come in between.
    engine::HostLink::SetSender([this](const std::string& text) {
      if (text.rfind(R"({"action":"send_msg_to_app")", 0) != 0) return;
      bytes += text.size();
      ++envelopes;
    });
    host::MainScene::Build(t.engine());
    t.Frame();
    // Replies are only handled for a logged-in user.
    ProjectData::Instance()->UserToken("bench-token");
    VirtualHumanMgr::Instance()->IsChat(true);
    VirtualHumanMgr::isCanSendNativeLLMText = true;
    bytes = 0;
    envelopes = 0;
  }
};

void PlayStreams(benchmark::State& state, bool withReplyId) {
  const int count = static_cast<int>(state.range(0));
  std::vector<std::vector<std::string>> streams(kStreams);
  for (int s = 0; s < kStreams; ++s) {
    for (int i = 0; i < count; ++i) streams[s].push_back(Frame("stream-" + std::to_string(s), i, count, withReplyId));
  }
  ReplyScene scene;
  WebSocketClient* client = WebSocketClient::Instance();
  size_t next = 0;
  for (auto _ : state) {
    for (const std::string& frame : streams[next]) client->HandleText(frame);
    next = (next + 1) % streams.size();
  }
  const auto chunks = static_cast<double>(state.iterations()) * count;
  if (scene.envelopes != static_cast<uint64_t>(chunks)) state.SkipWithError("not every chunk reached the host");
  state.SetItemsProcessed(static_cast<int64_t>(chunks));
  state.counters["chunks/s"] = benchmark::Counter(chunks, benchmark::Counter::kIsRate);
  state.counters["host_bytes/chunk"] = static_cast<double>(scene.bytes) / chunks;
}
void BM_StreamedAnswer(benchmark::State& state) { PlayStreams(state, false); }
BENCHMARK(BM_StreamedAnswer)->Arg(10)->Arg(100)->Arg(1000);

// The same frames carrying a "replyId", so each chunk is also acknowledged to the server (the
// acknowledgement is built in full; with no connection open it is not sent).
void BM_StreamedAnswerAcknowledged(benchmark::State& state) { PlayStreams(state, true); }
BENCHMARK(BM_StreamedAnswerAcknowledged)->Arg(10)->Arg(1000);

}  // namespace
