#include "InboundEnvelope.h"

#include <boost/json.hpp>
#include <random>

namespace runner {
namespace json = boost::json;

std::string InboundEnvelope::Make(std::string_view action, std::string_view data) {
  json::object o;
  o["action"] = action;
  o["data"] = data;
  return json::serialize(o);
}

std::string InboundEnvelope::InitData(const StartUp& s) {
  json::object o;
  o["userId"] = s.userId;
  o["baseUrl"] = s.baseUrl;
  o["wsUrl"] = s.wsUrl;
  o["userToken"] = s.userToken;
  o["deviceId"] = s.deviceId;
  o["devicePerformance"] = 0;
  o["conversionId"] = "";
  o["conversionName"] = "";
  o["buildType"] = s.buildType;
  o["isReview"] = s.isReview;
  return Make("native_send_init_data", json::serialize(o));
}

std::string InboundEnvelope::Question(std::string_view text, std::string_view questionId) {
  json::object o;
  o["messageText"] = text;
  o["questionId"] = questionId;
  return Make("send_msg_from_app_new", json::serialize(o));
}

std::string InboundEnvelope::PlayText(std::string_view messageId, std::string_view text) {
  json::object o;
  o["messageId"] = messageId;
  o["text"] = text;
  return Make("send_play_text", json::serialize(o));
}

std::string InboundEnvelope::NewId() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  uint64_t hi = random(), lo = random();
  hi = (hi & ~0xF000ull) | 0x4000ull;                      // version 4
  lo = (lo & ~0xC000000000000000ull) | 0x8000000000000000ull;  // variant 1
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (int i = 0; i < 32; ++i) {
    const uint64_t word = i < 16 ? hi : lo;
    const int shift = 60 - 4 * (i % 16);
    if (i == 8 || i == 12 || i == 16 || i == 20) id += '-';
    id += kHex[(word >> shift) & 0xF];
  }
  return id;
}

}  // namespace runner
