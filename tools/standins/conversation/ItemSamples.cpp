#include "ItemSamples.h"

#include <functional>

#include <boost/json/array.hpp>

namespace standins {

namespace json = boost::json;

namespace {

using Maker = std::function<json::object(const std::string& uniqueId)>;

json::object Card(std::string_view content, std::string_view linkUrl, std::string_view coverUrl = {}) {
  json::object o{{"content", content}, {"linkUrl", linkUrl}};
  if (!coverUrl.empty()) o["coverUrl"] = coverUrl;
  return o;
}

json::object Task(int64_t taskId, std::string_view name, std::string_view type, std::string_view desc) {
  return json::object{
      {"content", desc},
      {"description", desc},
      {"foodEffect", json::array{json::object{{"food", "燕麦"}, {"effect", "富含膳食纤维，饱腹感强"}},
                                 json::object{{"food", "西兰花"}, {"effect", "维生素C含量高"}}}},
      {"linkUrl", "https://example.invalid/task/" + std::to_string(taskId)},
      {"taskId", taskId},
      {"taskName", name},
      {"taskType", type},
      {"taskDesc", desc},
      {"introduction", "坚持一周，您会感受到变化。"},
      {"imageUrl", "https://example.invalid/img/task" + std::to_string(taskId) + ".png"},
      {"kindBgColor", "#E8F5E9"},
      {"kindTextColor", "#2E7D32"},
      {"sportRestDateStatus", 0}};
}

// One row per item kind, in the order of the reply item table.
const std::vector<std::pair<std::string, Maker>>& Table() {
  static const std::vector<std::pair<std::string, Maker>> table = {
      {"文本", [](const std::string&) { return json::object{{"content", "今天也要记得多喝水哦。"}}; }},
      {"长文本",
       [](const std::string&) {
         return json::object{{"content",
                              "秋冬季节昼夜温差大，早晚出门注意添衣保暖。饮食上可以多吃些梨、百合、银耳，"
                              "少吃辛辣。坚持每天散步半小时，晚上十一点前入睡，身体会更有精神。"}};
       }},
      {"LLM文本",
       [](const std::string& id) {
         return json::object{{"id", "sample-" + id},
                             {"content", "这是一段示例回答，祝您身体健康！"},
                             {"isStart", true},
                             {"isEnd", true},
                             {"hasLongAnswer", false},
                             {"simQues", json::array{"怎样改善睡眠？", "每周运动多少合适？"}},
                             {"healthLabel", "健康生活"},
                             {"buttonType", json::array{json::object{{"type", "1"}, {"content", "查看详情"}}}}};
       }},
      {"欢迎语", [](const std::string&) { return json::object{{"content", "您好，我是您的健康助手Vessa，很高兴见到您！"}}; }},
      {"问卷",
       [](const std::string&) {
         auto o = Card("花两分钟做个睡眠风险评估吧。", "https://example.invalid/questionnaire/sleep-risk",
                       "https://example.invalid/img/sleep.png");
         o["questionnaireTitle"] = "睡眠风险评估";
         o["questionnaireName"] = "sleep-risk";
         o["completeStatus"] = "0";
         return o;
       }},
      {"任务", [](const std::string&) { return Card("今天的任务：饭后散步二十分钟。", "https://example.invalid/task"); }},
      {"菜单消息",
       [](const std::string&) {
         return json::object{{"content", "您可以问我这些问题："},
                             {"headContent", "猜您想问"},
                             {"data", json::array{"怎样改善睡眠？", "高血压要注意什么？", "早餐怎么吃更健康？"}}};
       }},
      {"健管方案",
       [](const std::string&) {
         return Card("您的专属健康管理方案已经生成，快来看看吧。", "https://example.invalid/scheme",
                     "https://example.invalid/img/scheme.png");
       }},
      {"转人工",
       [](const std::string&) {
         return json::object{{"content", "正在为您转接健康管家。"},
                             {"headContent", "人工健康管家"},
                             {"address", "北京市朝阳区健康路1号"},
                             {"telephone", "400-000-0000"}};
       }},
      {"执行方案",
       [](const std::string&) { return json::object{{"content", "新的一周执行方案已经准备好了。"}, {"isHaveCard", 1}}; }},
      {"执行方案列表",
       [](const std::string&) {
         return json::object{{"content", "这是您今天的健康任务。"},
                             {"timeStr", "今天"},
                             {"taskData", json::array{Task(101, "早餐加一份蛋白质", "diet", "早餐加一个鸡蛋或一杯牛奶。"),
                                                      Task(102, "快走三十分钟", "sport", "晚饭后快走三十分钟。"),
                                                      Task(103, "十一点前睡觉", "sleep", "睡前一小时放下手机。")}}};
       }},
      {"体检数据",
       [](const std::string&) { return Card("您的体检报告已出，有两项指标需要关注。", "https://example.invalid/exam"); }},
      {"疾病风险评估",
       [](const std::string&) {
         return Card("根据您的数据，心血管风险为中等，建议控制饮食。", "https://example.invalid/risk",
                     "https://example.invalid/img/risk.png");
       }},
      {"膳食", [](const std::string&) { return Card("今天的推荐食谱：杂粮饭、清蒸鱼、蒜蓉西兰花。", "https://example.invalid/meals"); }},
      {"静默常规引导",
       [](const std::string&) {
         return json::object{
             {"content", "考您一个健康小问题。"},
             {"silentType", "3"},
             {"funQuestion",
              json::object{{"question", "每天吃多少盐比较合适？"},
                           {"result", json::array{json::object{{"item", "A. 不超过5克"}, {"answer", "正确！"}},
                                                  json::object{{"item", "B. 10克左右"}, {"answer", "多了一点哦。"}}}}}}};
       }},
      {"专家通道",
       [](const std::string&) {
         auto o = Card("三甲医院专家在线，可以为您解答疑问。", "https://example.invalid/expert");
         o["headContent"] = "专家通道";
         return o;
       }},
      {"体检预约",
       [](const std::string& id) {
         auto o = Card("您预约的体检在下周一上午八点，请空腹前往。", "https://example.invalid/booking");
         o["reservationId"] = "R-" + id;
         o["reservationNum"] = 1;
         return o;
       }},
      {"舌诊",
       [](const std::string&) {
         auto o = Card("拍一张舌头的照片，看看您的体质。", "https://example.invalid/tongue");
         o["tongueDiagnosisTitle"] = "AI舌诊";
         return o;
       }},
      {"remind",
       [](const std::string& id) {
         int64_t number = 0;
         for (char c : id) number = number * 31 + static_cast<unsigned char>(c);
         number = number % 1000000;
         return json::object{{"id", number},     {"content", "该吃降压药了"}, {"year", "2026"},
                             {"month", "12"},    {"day", "24"},             {"hour", "08"},
                             {"minute", "30"},   {"repeatType", 1},         {"week", json::array{1, 2, 3, 4, 5}},
                             {"remindId", number}, {"weekStr", "周一至周五"}};
       }},
      {"每日心情",
       [](const std::string&) {
         return Card("今天心情怎么样？记录一下吧。", "https://example.invalid/mood", "https://example.invalid/img/mood.png");
       }},
      {"今日运势",
       [](const std::string&) {
         return Card("今日宜早睡早起，忌暴饮暴食。", "https://example.invalid/fortune",
                     "https://example.invalid/img/fortune.png");
       }},
      {"静默卡片引导", [](const std::string&) { return json::object{{"content", "左右滑动，看看今天的任务吧。"}}; }},
      {"动作", [](const std::string&) { return json::object{{"content", "打招呼"}}; }},
      {"扩展信息", [](const std::string&) { return json::object{{"content", ""}, {"questionId", ""}}; }},
      {"表情", [](const std::string&) { return json::object{{"content", "微笑"}}; }},
  };
  return table;
}

}  // namespace

const std::vector<std::string>& ItemSamples::Kinds() {
  static const std::vector<std::string> kinds = [] {
    std::vector<std::string> out;
    for (const auto& [kind, maker] : Table()) out.push_back(kind);
    return out;
  }();
  return kinds;
}

std::optional<json::object> ItemSamples::Data(std::string_view kind, std::string_view uniqueId) {
  for (const auto& [name, maker] : Table()) {
    if (name == kind) return maker(std::string(uniqueId));
  }
  return std::nullopt;
}

}  // namespace standins
