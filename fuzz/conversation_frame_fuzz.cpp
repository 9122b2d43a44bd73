// Feeds arbitrary bytes to the conversation socket's message handler as text frames, on a main
// scene that persists across inputs (logged in, chat mode, stream cards allowed). The same bytes,
// split in two, also go straight to the stream handler as the chunks of one answer, and the card
// the host receives must be byte for byte the one the generic writer gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "avatar/VirtualHumanMgr.h"
#include "bridge/ProjectData.h"
#include "conversation/WebSocketClient.h"
#include "host/MainScene.h"
#include "platform/HostLink.h"
#include "platform/Log.h"
#include "platform/json/JsonWriter.h"
#include "replies/SocketMsgDistribute.h"
#include "support/TestEngine.h"

namespace {

struct Harness {
  std::unique_ptr<test::TestEngine> t;
  std::string last;
  int streams = 0;

  Harness() {
    engine::Log::SetSink([](engine::LogLevel, const std::string&) {});
    t = std::make_unique<test::TestEngine>();
    engine::Log::SetSink([](engine::LogLevel, const std::string&) {});
    // Only cards: play-status envelopes of the speech queue come in between.
    engine::HostLink::SetSender([this](const std::string& text) {
      if (text.rfind(R"({"action":"send_msg_to_app")", 0) == 0) last = text;
    });
    host::MainScene::Build(t->engine());
    t->Frame();
    ProjectData::Instance()->UserToken("fuzz-token");
    VirtualHumanMgr::Instance()->IsChat(true);
    VirtualHumanMgr::isCanSendNativeLLMText = true;
  }

  // One chunk through the stream handler, then the same card through the generic path.
  void CheckChunk(const std::string& id, const std::string& content, bool isStart, bool isEnd) {
    auto& dispatcher = SocketMsgDistribute::Instance();
    LLMTextRecData chunk;
    chunk.id = id;
    chunk.content = content;
    chunk.isStart = isStart;
    chunk.isEnd = isEnd;
    last.clear();
    dispatcher.SetLLMTextRecData(chunk);
    const auto stream = dispatcher.GPTStridDict.find(id);
    if (stream == dispatcher.GPTStridDict.end() || last.empty()) return;
    const std::string streamed = last;
    TextNativeData card = dispatcher.TextLLMNativeData;
    card.content = stream->second.gptStr;
    ProjectData::Instance()->SendMsgToApp(ProjectData::native_text, engine::JsonWriter::Write(card));
    if (streamed != last) std::abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static Harness harness;
  auto* socket = WebSocketClient::Instance();
  if (!socket) return 0;
  const std::string text(reinterpret_cast<const char*>(bytes), size);
  socket->HandleText(text);

  const std::string id = "fuzz-" + std::to_string(++harness.streams);
  harness.CheckChunk(id, text.substr(0, size / 2), true, false);
  harness.CheckChunk(id, text.substr(size / 2), false, true);
  harness.t->Advance(0.1);
  return 0;
}
