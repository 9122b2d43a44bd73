#include "GuideScript.h"

#include <array>

#include "ItemSamples.h"
#include "ReplyFrames.h"

namespace standins {

namespace json = boost::json;

namespace {

struct Guide {
  const char* kind;
  const char* guideText;  // empty: a plain tip without an acknowledgement
  int taskNum;
};
constexpr std::array<Guide, 3> kGuides = {{
    {"问卷", "完成睡眠风险评估", 1},
    {"执行方案列表", "完成今天的健康任务", 3},
    {"文本", "", 0},
}};

}  // namespace

size_t GuideScript::GuideCount() { return kGuides.size(); }

std::optional<json::object> GuideScript::OnUserOnline(const std::string& userId) {
  auto& progress = users_[userId];
  if (progress.welcomed) return std::nullopt;
  progress.welcomed = true;
  auto data = ItemSamples::Data("欢迎语", "welcome");
  return ReplyFrames::Reply(ReplyFrames::kGuide, {ReplyFrames::Item("欢迎语", std::move(*data))});
}

std::optional<json::object> GuideScript::OnGuideRequest(const std::string& userId, bool firstGuideFlag) {
  auto& progress = users_[userId];
  if (firstGuideFlag) {
    // The first-run speeches are over: the guide cards begin.
    progress.firstRunStarted = true;
    progress.nextGuide = 1;
    return GuideReply(0);
  }
  if (!progress.firstRunStarted) {
    progress.firstRunStarted = true;
    auto reply = ReplyFrames::Reply(ReplyFrames::kGuide);
    reply["firstGuideFlag"] = true;
    return reply;
  }
  if (progress.nextGuide >= kGuides.size()) return std::nullopt;
  return GuideReply(progress.nextGuide++);
}

json::object GuideScript::GuideReply(size_t index) {
  const Guide& guide = kGuides[index];
  auto data = ItemSamples::Data(guide.kind, "guide-" + std::to_string(++samples_));
  auto reply = ReplyFrames::Reply(ReplyFrames::kGuide, {ReplyFrames::Item(guide.kind, std::move(*data))});
  if (*guide.guideText) {
    reply["guideAckDTO"] = json::object{
        {"type", guide.kind}, {"taskNum", guide.taskNum}, {"guideText", guide.guideText}, {"guideAction", guide.kind}};
  }
  return reply;
}

}  // namespace standins
