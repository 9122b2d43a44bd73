#include "ReplyFrames.h"

#include <boost/json/array.hpp>
#include <boost/json/serialize.hpp>

namespace standins {

namespace json = boost::json;

json::object ReplyFrames::Item(std::string_view type, json::object data) {
  json::object item;
  item["type"] = type;
  item["data"] = std::move(data);
  return item;
}

json::object ReplyFrames::Reply(int msgType, std::vector<json::object> items) {
  json::object reply;
  reply["msgType"] = msgType;
  reply["replyId"] = "";
  json::array data;
  for (auto& item : items) data.push_back(std::move(item));
  reply["msgData"] = std::move(data);
  return reply;
}

json::object ReplyFrames::ChunkItem(const Chunk& chunk) {
  json::object data;
  data["id"] = chunk.streamId;
  data["questionId"] = chunk.questionId;
  data["content"] = chunk.content;
  data["isStart"] = chunk.isStart;
  data["isEnd"] = chunk.isEnd;
  data["hasLongAnswer"] = chunk.isEnd;
  if (chunk.isEnd) {
    json::array related;
    for (const auto& q : chunk.simQues) related.push_back(json::string(q));
    data["simQues"] = std::move(related);
    data["healthLabel"] = chunk.healthLabel;
    static constexpr std::pair<std::string_view, std::string_view> kButtonNames[] = {
        {"1", "查看详情"}, {"2", "健康标签"}, {"3", "中医解读"}};
    json::array buttons;
    for (const auto& type : chunk.buttonTypes) {
      std::string_view name;
      for (const auto& [key, label] : kButtonNames) {
        if (key == type) name = label;
      }
      buttons.push_back(json::object{{"type", type}, {"content", name}});
    }
    data["buttonType"] = std::move(buttons);
  }
  return Item("LLM文本", std::move(data));
}

std::string ReplyFrames::HeartbeatAnswer() {
  return json::serialize(json::object{{"msgType", kHeartbeat}, {"replyId", ""}});
}

}  // namespace standins
