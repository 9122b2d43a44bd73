// Feeds arbitrary bytes to the bridge as host envelopes, both raw and wrapped as the payload of each
// inbound action, on a main scene that persists across inputs.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <boost/json.hpp>

#include "bridge/ProjectData.h"
#include "host/MainScene.h"
#include "platform/HostLink.h"
#include "platform/Log.h"
#include "support/TestEngine.h"

namespace {

const char* const kActions[] = {
    "native_send_init_data", "send_msg_from_app", "send_msg_from_app_new", "send_answer_from_app",
    "send_request_detail_from_app", "send_normal_answer", "send_bottomtype_request_from_app",
    "send_upvote_status", "send_play_text", "on_audio_input", "send_switch_input_mode", "send_mute_status",
    "on_chat_visible_changed", "action_send_network_reachable", "unity_page_on_top_layer", "close_task_desc",
    "on_message_unread_changed", "send_lottery_activit", "send_free_radical_detection", "send_weight_loss",
    "send_open_page_callback"};

struct Harness {
  std::unique_ptr<test::TestEngine> t;
  Harness() {
    engine::Log::SetSink([](engine::LogLevel, const std::string&) {});
    t = std::make_unique<test::TestEngine>();
    engine::Log::SetSink([](engine::LogLevel, const std::string&) {});
    engine::HostLink::SetSender([](const std::string&) {});
    host::MainScene::Build(t->engine());
    t->Frame();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static Harness harness;
  auto* data = ProjectData::Instance();
  if (!data) return 0;
  const std::string text(reinterpret_cast<const char*>(bytes), size);
  data->ReceiveFromHost(text);
  const char* action = kActions[size % (sizeof(kActions) / sizeof(kActions[0]))];
  boost::json::object envelope;
  envelope["action"] = action;
  envelope["data"] = boost::json::string(text.data(), text.size());
  std::string wrapped;
  try {
    wrapped = boost::json::serialize(envelope);
  } catch (...) {
    return 0;
  }
  data->ReceiveFromHost(wrapped);
  harness.t->Advance(0.1);
  return 0;
}
