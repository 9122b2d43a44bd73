// The envelopes the runner sends the layer as the host app: {"action", "data"}, where a record
// travels as its JSON text inside "data". Builders only.
#pragma once

#include <string>
#include <string_view>

namespace runner {

class InboundEnvelope {
 public:
  struct StartUp {
    std::string userId, baseUrl, wsUrl, userToken, deviceId;
    std::string buildType = "debug";
    bool isReview = false;
  };

  static std::string Make(std::string_view action, std::string_view data);
  // "native_send_init_data" with the start-up record.
  static std::string InitData(const StartUp& startUp);
  // "send_msg_from_app_new" with the question and its id.
  static std::string Question(std::string_view text, std::string_view questionId);
  // "send_play_text": play (or, while it plays, stop) one message.
  static std::string PlayText(std::string_view messageId, std::string_view text);
  // A fresh id: a random UUID as 36 lower-case characters.
  static std::string NewId();
};

}  // namespace runner
