// Feeds arbitrary bytes to the conversation socket's message handler as text frames, on a main
// scene that is built once and reset before every input (logged in, chat mode, stream cards
// allowed). The stream cards' writer has a target of its own (stream_card).
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzScene.h"
#include "conversation/WebSocketClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static fuzz::FuzzScene scene{{.loggedIn = true, .chat = true, .toHost = {}}};
  scene.Begin(fuzz::FuzzScene::LogFor(size));
  WebSocketClient::Instance()->HandleText(std::string(reinterpret_cast<const char*>(bytes), size));
  scene.End();
  return 0;
}
