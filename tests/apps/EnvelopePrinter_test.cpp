// What the runner prints for each outbound envelope, and how a streamed card grows: in place on a
// terminal, once with its final text in a pipe.
#include "EnvelopePrinter.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "support/RowName.h"

namespace {

namespace json = boost::json;
using runner::EnvelopePrinter;
using Mode = EnvelopePrinter::Mode;

std::string Envelope(std::string_view action, std::string_view data) {
  return json::serialize(json::object{{"action", action}, {"data", data}});
}

std::string Card(std::string_view kind, const json::object& card) {
  return Envelope("send_msg_to_app", json::serialize(json::object{{"messageType", kind}, {"data", json::serialize(card)}}));
}

json::object Text(std::string_view id, std::string_view content, int endState, std::string_view questionId = "q1") {
  return json::object{{"content", content},     {"title", nullptr},   {"messageId", id},
                      {"questionId", questionId}, {"needShowLike", "2"}, {"isEndStatue", endState}};
}

struct Row {
  std::string name;
  std::string envelope;
  std::string line;
};

class PrinterTable : public ::testing::TestWithParam<Row> {};

TEST_P(PrinterTable, PrintsOneLine) {
  EnvelopePrinter printer(Mode::Final);
  const auto out = printer.Print(GetParam().envelope);
  ASSERT_EQ(out.lines.size(), 1u);
  EXPECT_EQ(out.lines[0], GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Envelopes, PrinterTable,
    ::testing::Values(
        Row{"asked_for_start_up_data", Envelope("native_rec_get_init_data", ""), "[asked for start-up data]"},
        Row{"loading_finished", Envelope("on_received_loading_finished", ""), "[loading finished]"},
        Row{"whole_text_card", Card("text", Text("m1", "您好，我是Vessa。", 0)), "[text #1] 您好，我是Vessa。"},
        Row{"final_stream_card", Card("text", Text("s1", "多喝水。", 2)), "[text #1] 多喝水。"},
        Row{"line_breaks_are_marked", Card("text", Text("m1", "一\n二", 0)), "[text #1] 一 \u23CE 二"},
        Row{"questionnaire_with_title_and_link",
            Card("questionnaire", {{"title", "睡眠问卷"}, {"content", "请填写"}, {"linkUrl", "https://x/q"}, {"messageId", "m2"}}),
            "[questionnaire #1] 睡眠问卷: 请填写 <https://x/q>"},
        Row{"associate_inputs", Card("associate_inputs", {{"associates", json::array{"多吃什么？", "少吃什么？"}}}),
            "[associate_inputs #1] [多吃什么？ | 少吃什么？]"},
        Row{"question_menu",
            Card("question", {{"content", "请选择"},
                              {"questions", json::array{json::object{{"questionItemId", "1"}, {"questionItemDesc", "饮食"}},
                                                        json::object{{"questionItemId", "2"}, {"questionItemDesc", "运动"}}}}}),
            "[question #1] 请选择 [饮食 | 运动]"},
        Row{"today_topics", Card("today_topics", {{"topicList", json::array{"春季养生"}}}), "[today_topics #1] [春季养生]"},
        Row{"reminder",
            Card("reminder", {{"content", "吃药"}, {"year", "2026"}, {"month", "12"}, {"day", "24"}, {"hour", "08"},
                              {"minute", "30"}, {"weekStr", "每天"}, {"messageId", "r1"}}),
            "[reminder #1] 吃药 (2026-12-24 08:30, 每天)"},
        Row{"card_without_texts", Card("task", {{"messageId", "t1"}}), "[task #1]"},
        Row{"unreadable_card", Envelope("send_msg_to_app", R"({"messageType":"text","data":"{oops"})"),
            "[text] (unreadable card) {oops"},
        Row{"page", Envelope("open_native_page", R"({"pageName":"login_page","data":""})"), "[page] login_page"},
        Row{"page_with_address", Envelope("open_native_page", R"({"pageName":"webView_page","data":"https://x/"})"),
            "[page] webView_page https://x/"},
        Row{"play_started_unknown_message",
            Envelope("on_received_play_status_changed", R"({"messageId":"abcdef0123456789","playStatus":"1"})"),
            "[play] started abcdef01"},
        Row{"play_odd_status", Envelope("on_received_play_status_changed", R"({"messageId":"m","playStatus":"7"})"),
            "[play] status \"7\" m"},
        Row{"navigation_bar_hidden", Envelope("on_control_navigationbar", "0"), "[navigation bar] hidden"},
        Row{"task_description",
            Envelope("open_task_desc", R"([{"title":"早餐","desc":"燕麦"},{"title":"午餐","desc":"鱼"}])"),
            "[task description] 早餐: 燕麦 | 午餐: 鱼"},
        Row{"other_action", Envelope("on_something_new", "x"), "[on_something_new] x"},
        Row{"not_json", "hello", "[unreadable envelope] hello"},
        Row{"no_action", R"({"data":"x"})", "[unreadable envelope] {\"data\":\"x\"}"}),
    test::RowName());

// A stream of three chunks, a play status in between, and its final piece.
std::vector<std::string> Stream() {
  return {Card("text", Text("s1", "多喝", 1)),
          Envelope("on_received_play_status_changed", R"({"messageId":"s1","playStatus":"1"})"),
          Card("text", Text("s1", "多喝水，", 1)), Card("text", Text("s1", "多喝水，早睡。", 2)),
          Envelope("on_received_play_status_changed", R"({"messageId":"s1","playStatus":"2"})")};
}

TEST(EnvelopePrinterStream, APipeGetsTheFinalTextOnce) {
  EnvelopePrinter printer(Mode::Final);
  std::vector<std::string> lines;
  for (const auto& e : Stream()) {
    const auto out = printer.Print(e);
    EXPECT_FALSE(out.live);
    lines.insert(lines.end(), out.lines.begin(), out.lines.end());
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"[play] started #1", "[text #1] 多喝水，早睡。", "[play] ended #1"}));
  EXPECT_TRUE(printer.Flush().empty());
}

TEST(EnvelopePrinterStream, ATerminalShowsItGrowingOnALiveLine) {
  EnvelopePrinter printer(Mode::Live);
  const auto stream = Stream();
  auto out = printer.Print(stream[0]);
  EXPECT_TRUE(out.lines.empty());
  EXPECT_EQ(out.live, "[text #1] 多喝");
  out = printer.Print(stream[1]);  // other lines print above the live one, which stays
  EXPECT_EQ(out.lines, std::vector<std::string>{"[play] started #1"});
  EXPECT_EQ(out.live, "[text #1] 多喝");
  out = printer.Print(stream[2]);
  EXPECT_EQ(out.live, "[text #1] 多喝水，");
  out = printer.Print(stream[3]);
  EXPECT_EQ(out.lines, std::vector<std::string>{"[text #1] 多喝水，早睡。"});
  EXPECT_FALSE(out.live);
}

TEST(EnvelopePrinterStream, AStreamThatNeverEndsIsShownAtTheEnd) {
  for (const Mode mode : {Mode::Final, Mode::Live}) {
    EnvelopePrinter printer(mode);
    printer.Print(Card("text", Text("s1", "一半", 1)));
    EXPECT_EQ(printer.Flush(), std::vector<std::string>{"[text #1] 一半 (unfinished)"});
    EXPECT_FALSE(printer.live());
  }
}

TEST(EnvelopePrinterStream, ASecondStreamKeepsTheFirstOnesLine) {
  EnvelopePrinter printer(Mode::Live);
  printer.Print(Card("text", Text("s1", "第一", 1)));
  const auto out = printer.Print(Card("text", Text("s2", "第二", 1)));
  EXPECT_EQ(out.lines, std::vector<std::string>{"[text #1] 第一"});
  EXPECT_EQ(out.live, "[text #2] 第二");
}

TEST(EnvelopePrinterState, RawModePrintsTheEnvelopeAndStillFollowsTheConversation) {
  EnvelopePrinter printer(Mode::Raw);
  for (const auto& e : Stream()) {
    const auto out = printer.Print(e);
    EXPECT_EQ(out.lines, std::vector<std::string>{e});
  }
  EXPECT_TRUE(printer.Answered("q1"));
  ASSERT_NE(printer.FindCard(0), nullptr);
  EXPECT_EQ(printer.FindCard(0)->messageId, "s1");
}

TEST(EnvelopePrinterState, APageRequestNamesItsPage) {
  EnvelopePrinter printer(Mode::Final);
  EXPECT_EQ(printer.Print(Envelope("open_native_page", R"({"pageName":"login_page","data":""})")).page, "login_page");
  EXPECT_EQ(printer.Print(Envelope("on_received_loading_finished", "")).page, "");
}

TEST(EnvelopePrinterState, PlayingAndAnsweredFollowTheEnvelopes) {
  EnvelopePrinter printer(Mode::Final);
  const auto stream = Stream();
  printer.Print(stream[0]);
  EXPECT_FALSE(printer.Answered("q1"));  // a growing card answers nothing yet
  printer.Print(stream[1]);
  EXPECT_EQ(printer.Playing(), "s1");
  printer.Print(stream[3]);
  EXPECT_TRUE(printer.Answered("q1"));
  EXPECT_FALSE(printer.Answered("q2"));
  // "2" for another message leaves the playing one alone.
  printer.Print(Envelope("on_received_play_status_changed", R"({"messageId":"other","playStatus":"2"})"));
  EXPECT_EQ(printer.Playing(), "s1");
  printer.Print(stream[4]);
  EXPECT_EQ(printer.Playing(), "");
}

TEST(EnvelopePrinterState, CardsAreFoundByNumberAndTheLastTextCardByZero) {
  EnvelopePrinter printer(Mode::Final);
  printer.Print(Card("text", Text("m1", "第一张", 0)));
  printer.Print(Card("text", Text("s1", "流", 1)));
  printer.Print(Card("text", Text("s1", "流式回答", 2)));  // the same card, grown
  printer.Print(Card("associate_inputs", {{"associates", json::array{"x"}}}));
  ASSERT_NE(printer.FindCard(2), nullptr);
  EXPECT_EQ(printer.FindCard(2)->text, "流式回答");
  EXPECT_EQ(printer.FindCard(3)->kind, "associate_inputs");
  EXPECT_EQ(printer.FindCard(0)->messageId, "s1");
  EXPECT_EQ(printer.FindCard(4), nullptr);
}

}  // namespace
