// The main scene with a loopback conversation server (from the conversation tests), plus helpers
// to hand replies to the dispatcher and to read the cards the host received.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/json.hpp>

#include "avatar/VirtualHumanMgr.h"
#include "conversation/ConversationFixture.h"
#include "replies/SocketMsgDistribute.h"

struct ReplyFixture : ConversationFixture {
  struct Card {
    std::string kind;
    boost::json::object card;
  };

  SocketMsgDistribute& dispatcher() { return SocketMsgDistribute::Instance(); }

  // Chat mode on, and stream cards allowed to reach the host.
  void Chat(bool on = true) {
    VirtualHumanMgr::Instance()->IsChat(on);
    VirtualHumanMgr::isCanSendNativeLLMText = true;
  }

  void Dispatch(int msgType, const std::string& reply) { dispatcher().Distribute(msgType, boost::json::parse(reply)); }

  // A reply of kind 3 holding these items.
  static std::string Reply(const std::vector<std::string>& items) {
    std::string text = R"({"msgType":3,"msgData":[)";
    for (size_t i = 0; i < items.size(); ++i) text += (i ? "," : "") + items[i];
    return text + "]}";
  }
  static std::string Item(const std::string& type, const std::string& data) {
    return R"({"type":")" + type + R"(","data":)" + data + "}";
  }
  static std::string Text(const std::string& content, const std::string& questionId = "q1") {
    return Item("文本", boost::json::serialize(boost::json::object{{"content", content}, {"questionId", questionId}}));
  }
  // One "LLM文本" item; `extra` is appended to its data object's members.
  static std::string Chunk(const std::string& id, const std::string& content, bool isStart, bool isEnd,
                           const std::string& extra = "") {
    boost::json::object d{{"id", id}, {"content", content}, {"questionId", "q1"}, {"isStart", isStart}, {"isEnd", isEnd}};
    std::string text = boost::json::serialize(d);
    if (!extra.empty()) text.insert(text.size() - 1, "," + extra);
    return Item("LLM文本", text);
  }

  // The cards sent to the host so far, in order; `kind` "" takes every kind.
  std::vector<Card> Cards(const std::string& kind = "") const {
    std::vector<Card> out;
    for (const auto& envelope : sent) {
      const auto message = boost::json::parse(envelope).as_object();
      if (message.at("action").as_string() != "send_msg_to_app") continue;
      const auto native = boost::json::parse(message.at("data").as_string()).as_object();
      Card c{std::string(native.at("messageType").as_string()),
             boost::json::parse(native.at("data").as_string()).as_object()};
      if (kind.empty() || c.kind == kind) out.push_back(std::move(c));
    }
    return out;
  }
  static std::string Str(const boost::json::object& o, const char* key) {
    const auto& v = o.at(key);
    return v.is_null() ? "<null>" : std::string(v.as_string());
  }

  // Logged in with the announcement received by the server.
  void Connected() {
    Login(server.Url("/ws"));
    ASSERT_TRUE(WaitOpen());
    ASSERT_TRUE(server.WaitForFrames(2));
    settled_ = 2;
  }
  // The frames the server received since the last call. A reply acknowledged last marks the end,
  // so frames that were not sent are known to be absent, not late.
  std::vector<boost::json::object> NewFrames() {
    const std::string marker = "sync-" + std::to_string(++syncs_);
    Dispatch(3, R"({"replyId":")" + marker + R"("})");
    const auto isMarker = [&](const boost::json::object& f) {
      const auto* id = f.if_contains("replyId");
      return id && id->is_string() && id->as_string() == marker;
    };
    std::vector<boost::json::object> all;
    const bool arrived = Pump([&] {
      all = Received();
      for (const auto& f : all) {
        if (isMarker(f)) return true;
      }
      return false;
    });
    EXPECT_TRUE(arrived) << "the marker acknowledgement never arrived";
    std::vector<boost::json::object> out;
    size_t i = settled_;
    for (; i < all.size() && !isMarker(all[i]); ++i) out.push_back(all[i]);
    settled_ = i + 1;
    return out;
  }
  static std::vector<int64_t> Kinds(const std::vector<boost::json::object>& frames) {
    std::vector<int64_t> kinds;
    for (const auto& f : frames) kinds.push_back(Kind(f));
    return kinds;
  }

 private:
  size_t settled_ = 0;
  int syncs_ = 0;
};
