// Feeds arbitrary bytes to the bridge as host envelopes, both raw and wrapped as the payload of each
// inbound action, on a main scene that is built once and reset before every input.
#include <cstddef>
#include <cstdint>
#include <string>

#include <boost/json.hpp>

#include "FuzzScene.h"
#include "bridge/ProjectData.h"

namespace {

const char* const kActions[] = {
    "native_send_init_data", "send_msg_from_app", "send_msg_from_app_new", "send_answer_from_app",
    "send_request_detail_from_app", "send_normal_answer", "send_bottomtype_request_from_app",
    "send_upvote_status", "send_play_text", "on_audio_input", "send_switch_input_mode", "send_mute_status",
    "on_chat_visible_changed", "action_send_network_reachable", "unity_page_on_top_layer", "close_task_desc",
    "on_message_unread_changed", "send_lottery_activit", "send_free_radical_detection", "send_weight_loss",
    "send_open_page_callback"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static fuzz::FuzzScene scene{{}};
  scene.Begin(fuzz::FuzzScene::LogFor(size));
  const std::string text(reinterpret_cast<const char*>(bytes), size);
  auto* data = ProjectData::Instance();
  data->ReceiveFromHost(text);
  const char* action = kActions[size % (sizeof(kActions) / sizeof(kActions[0]))];
  boost::json::object envelope;
  envelope["action"] = action;
  envelope["data"] = boost::json::string(text.data(), text.size());
  std::string wrapped;
  try {
    wrapped = boost::json::serialize(envelope);
  } catch (...) {
    wrapped.clear();
  }
  if (!wrapped.empty()) data->ReceiveFromHost(wrapped);
  scene.End();
  return 0;
}
