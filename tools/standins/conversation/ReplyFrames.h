// Builds the frames the conversation server sends: replies holding items, the stream chunks of an
// answer, and the heartbeat answer. Written for the server on its own, so a fault in the client's
// reading of a frame is not mirrored here. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <boost/json/object.hpp>

namespace standins {

class ReplyFrames {
 public:
  // The reply kinds this server sends.
  static constexpr int kReceive = 3;
  static constexpr int kHeartbeat = 4;
  static constexpr int kGuide = 6;

  // One reply item: {"type": type, "data": data}.
  static boost::json::object Item(std::string_view type, boost::json::object data);
  // A reply of `msgType` holding `items`; the reply id is filled in when the reply is sent.
  static boost::json::object Reply(int msgType, std::vector<boost::json::object> items = {});

  // The data of one "LLM文本" chunk. The last chunk carries the related questions, the health
  // label and the button types.
  struct Chunk {
    std::string streamId;
    std::string questionId;
    std::string content;
    bool isStart = false;
    bool isEnd = false;
    std::vector<std::string> simQues;
    std::string healthLabel;
    std::vector<std::string> buttonTypes;  // "1" details, "2" health label, "3" the extra entry
  };
  static boost::json::object ChunkItem(const Chunk& chunk);

  // The answer to a heartbeat.
  static std::string HeartbeatAnswer();
};

}  // namespace standins
