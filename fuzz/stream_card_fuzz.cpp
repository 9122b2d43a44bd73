// Arbitrary bytes as the text of one streamed answer, cut into chunks (anywhere, also inside a
// UTF-8 sequence or an escape), on a main scene that is built once and reset before every input
// (logged in, chat mode, stream cards allowed). After every chunk the "text" card the host receives
// must be byte for byte the one the generic writer gives for the stream's text so far: the card
// writer escapes only what each chunk added, so a fault shows only across chunk boundaries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzScene.h"
#include "bridge/NativeData.h"
#include "bridge/ProjectData.h"
#include "platform/json/JsonWriter.h"
#include "replies/SocketMsgDistribute.h"

namespace {

// Every input starts with an empty stream table, so one id serves them all.
constexpr const char* kStreamId = "fuzz-stream";
constexpr size_t kMaxChunks = 8;

struct Harness {
  std::string last;
  // Only cards: play-status envelopes of the speech queue come in between.
  fuzz::FuzzScene scene{{.loggedIn = true, .chat = true, .toHost = [this](const std::string& text) {
                           if (text.rfind(R"({"action":"send_msg_to_app")", 0) == 0) last = text;
                         }}};

  void SendChunk(std::string_view content, bool isStart, bool isEnd) {
    auto& dispatcher = SocketMsgDistribute::Instance();
    LLMTextRecData chunk;
    chunk.id = kStreamId;
    chunk.content = std::string(content);
    chunk.isStart = isStart;
    chunk.isEnd = isEnd;
    last.clear();
    dispatcher.SetLLMTextRecData(chunk);
    const auto stream = dispatcher.GPTStridDict.find(kStreamId);
    if (stream == dispatcher.GPTStridDict.end() || last.empty()) return;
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

// The first byte gives the number of chunks; the rest is the text, cut into that many equal parts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static Harness harness;
  if (size == 0) return 0;
  harness.scene.Begin(fuzz::FuzzScene::LogFor(size));
  const size_t chunks = 1 + bytes[0] % kMaxChunks;
  const std::string_view text(reinterpret_cast<const char*>(bytes) + 1, size - 1);
  for (size_t i = 0; i < chunks; ++i) {
    const size_t begin = text.size() * i / chunks;
    const size_t end = text.size() * (i + 1) / chunks;
    harness.SendChunk(text.substr(begin, end - begin), i == 0, i + 1 == chunks);
  }
  harness.scene.End();
  return 0;
}
