#include "AnswerFrame.h"

#include <boost/json.hpp>

#include "Base64.h"

namespace standins::speech {

std::string AnswerFrame::Audio(std::string_view sid, std::span<const int16_t> pcm, int status, size_t textBytes) {
  std::string bytes;
  bytes.reserve(pcm.size() * 2);
  for (const int16_t sample : pcm) {
    const auto u = static_cast<uint16_t>(sample);
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  boost::json::object data;
  data["audio"] = Base64::Encode(bytes);
  data["status"] = status;
  data["ced"] = std::to_string(textBytes);
  boost::json::object frame;
  frame["code"] = 0;
  frame["message"] = "success";
  frame["sid"] = sid;
  frame["data"] = std::move(data);
  return boost::json::serialize(frame);
}

std::string AnswerFrame::Error(std::string_view sid, int code, std::string_view message) {
  boost::json::object frame;
  frame["code"] = code;
  frame["message"] = message;
  frame["sid"] = sid;
  return boost::json::serialize(frame);
}

}  // namespace standins::speech
