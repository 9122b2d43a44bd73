// Answer frames of the speech service are untrusted: any bytes go through the core's frame
// handler (parse, Base64 audio, samples, the end of a request) without crashing, and the frame
// reader agrees with a full JSON parse on which frames are JSON objects at all.
#include <boost/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "FuzzScene.h"
#include "platform/Log.h"
#include "platform/audio/AudioSource.h"
#include "speech/TTSAnswerFrame.h"
#include "speech/TTSCore.h"
#include "support/TestEngine.h"

namespace {

struct Scene {
  Scene() {
    engine::Log::SetSink([](engine::LogLevel, const std::string&) {});
    engine::Node* node = t.engine().CreateNode("TTSCore");
    core = node->AddComponent<WebTTS::TTSCore>();
    core->audioSource = t.engine().CreateNode("TTSAudio", node)->AddComponent<engine::AudioSource>();
    t.Frame();
  }
  // Each input is one frame of a request of its own: no samples or clip of an earlier input.
  void Begin(size_t size) {
    core->m_clipData.clear();
    core->ttstext.clear();
    WebTTS::TTSCore::isNotToPlay = false;
    core->audioSource->Stop();
    core->audioSource->SetClip(nullptr);
    WebTTS::TTSCore::IsChatText = (size & 1) != 0;
    engine::Log::SetEnabled(fuzz::FuzzScene::LogFor(size));
  }
  test::TestEngine t;
  WebTTS::TTSCore* core = nullptr;
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  WebTTS::TTSAnswerFrame reader;
  const auto kind = reader.Parse(text);
  boost::json::error_code ec;
  const boost::json::value document = boost::json::parse(text, ec);
  const bool isObject = !ec && document.is_object();
  if ((kind == WebTTS::TTSAnswerFrame::Kind::Invalid) == isObject) std::abort();
  if (kind == WebTTS::TTSAnswerFrame::Kind::Audio && !isObject) std::abort();

  Scene& scene = TheScene();
  scene.Begin(size);
  scene.core->HandleAnswerFrame(text);
  engine::Log::SetEnabled(false);
  return 0;
}
