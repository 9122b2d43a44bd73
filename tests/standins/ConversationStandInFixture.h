// The layer's main scene on a manual clock, talking over loopback to the conversation stand-in
// (chunks sent without pauses), with the cards the host receives and the log lines with their
// levels.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ConversationServer.h"
#include "platform/Log.h"
#include "replies/ReplyFixture.h"

struct ConversationStandInFixture : ReplyFixture {
  struct Line {
    engine::LogLevel level;
    std::string text;
  };

  std::unique_ptr<standins::ConversationServer> standin;
  // The stand-in's own log lines (written on its thread).
  mutable std::mutex standinLinesMutex;
  std::vector<std::string> standinLines;
  std::vector<Line> lines;

  ConversationStandInFixture() {
    // Replaces the capture of the base with one that keeps the levels too.
    engine::Log::SetSink([this](engine::LogLevel level, const std::string& text) { lines.push_back({level, text}); });
  }
  ~ConversationStandInFixture() override { standin.reset(); }

  // Log lines from here on are the ones a test looks at (building the scene comes before).
  void StartStandIn(standins::ConversationServer::Options options = {}) {
    lines.clear();
    options.chunkInterval = std::chrono::milliseconds(0);
    options.log = [this](const std::string& line) {
      std::lock_guard lock(standinLinesMutex);
      standinLines.push_back(line);
    };
    standin = std::make_unique<standins::ConversationServer>(std::move(options));
  }
  std::vector<std::string> StandInLines() const {
    std::lock_guard lock(standinLinesMutex);
    return standinLines;
  }
  // Logged in to the stand-in, connected, and the welcome it sends at once acknowledged.
  void ConnectToStandIn() {
    Login(standin->Url());
    ASSERT_TRUE(WaitOpen());
    ASSERT_TRUE(Pump([&] { return standin->Acknowledged().size() >= 1; })) << "the welcome was not acknowledged";
  }
  void Ask(const std::string& question, const std::string& questionId) {
    boost::json::object payload{{"messageText", question}, {"questionId", questionId}};
    Receive("send_msg_from_app_new", boost::json::serialize(payload));
  }
  // The "text" cards for one question, in order.
  std::vector<boost::json::object> TextCards(const std::string& questionId) const {
    std::vector<boost::json::object> out;
    for (auto& card : Cards("text")) {
      const auto* id = card.card.if_contains("questionId");
      if (id && id->is_string() && id->as_string() == questionId) out.push_back(card.card);
    }
    return out;
  }
  // Waits for the final card of the stream answering `questionId`.
  bool WaitForFinalCard(const std::string& questionId) {
    return Pump([&] {
      auto cards = TextCards(questionId);
      return !cards.empty() && cards.back().at("isEndStatue").as_int64() == 2;
    });
  }
  // Error lines of the conversation client and the reply dispatcher (other subsystems, such as
  // the avatar's asset loading, have their own tests).
  std::vector<std::string> ReplyErrors() const {
    std::vector<std::string> out;
    for (const auto& line : lines) {
      const bool ours = line.text.find("reply") != std::string::npos ||
                        line.text.find("conversation frame") != std::string::npos;
      if (line.level == engine::LogLevel::Error && ours) out.push_back(line.text);
    }
    return out;
  }
  bool Logged(const std::string& text) const {
    for (const auto& line : lines) {
      if (line.text.find(text) != std::string::npos) return true;
    }
    return false;
  }
};
