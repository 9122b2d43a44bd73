// Feeds arbitrary bytes to the conversation socket's message handler as text frames, on a main
// scene that is built once and reset before every input (logged in, chat mode, stream cards
// allowed). The same bytes, split in two, also go straight to the stream handler as the chunks of
// one answer, and the card the host receives must be byte for byte the one the generic writer gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzScene.h"
#include "bridge/NativeData.h"
#include "bridge/ProjectData.h"
#include "conversation/WebSocketClient.h"
#include "platform/json/JsonWriter.h"
#include "replies/SocketMsgDistribute.h"

namespace {

// The id of the stream the split input is sent as. Every input starts with an empty stream table,
// so one id serves them all.
constexpr const char* kStreamId = "fuzz-stream";

struct Harness {
  std::string last;
  // Only cards: play-status envelopes of the speech queue come in between.
  fuzz::FuzzScene scene{{.loggedIn = true, .chat = true, .toHost = [this](const std::string& text) {
                           if (text.rfind(R"({"action":"send_msg_to_app")", 0) == 0) last = text;
                         }}};

  // One chunk through the stream handler; when `check` is set, the card it sent must be the one
  // the generic writer gives for the stream's text (three JSON writes, each escaping the last).
  void SendChunk(const std::string& id, const std::string& content, bool isStart, bool isEnd, bool check) {
    auto& dispatcher = SocketMsgDistribute::Instance();
    LLMTextRecData chunk;
    chunk.id = id;
    chunk.content = content;
    chunk.isStart = isStart;
    chunk.isEnd = isEnd;
    last.clear();
    dispatcher.SetLLMTextRecData(chunk);
    const auto stream = dispatcher.GPTStridDict.find(id);
    if (!check || stream == dispatcher.GPTStridDict.end() || last.empty()) return;
    TextNativeData card = dispatcher.TextLLMNativeData;
    card.content = stream->second.gptStr;
    NativeData payload;
    payload.messageType = ProjectData::native_text;
    payload.data = engine::JsonWriter::Write(card);
    const std::string expected =
        ProjectData::Instance()->SendMessage(ProjectData::ACTION_SEND_MSG_TO_APP, engine::JsonWriter::Write(payload));
    if (expected != last) std::abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static Harness harness;
  harness.scene.Begin(fuzz::FuzzScene::LogFor(size));
  const std::string text(reinterpret_cast<const char*>(bytes), size);
  WebSocketClient::Instance()->HandleText(text);
  // The last card holds the whole text and is always checked; the first one, which differs only in
  // its flags, on odd sizes, since checking a card costs as much as sending it.
  harness.SendChunk(kStreamId, text.substr(0, size / 2), true, false, (size & 1) != 0);
  harness.SendChunk(kStreamId, text.substr(size / 2), false, true, true);
  harness.scene.End();
  return 0;
}
