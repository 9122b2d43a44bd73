// Typed lines as the runner reads them: questions, commands with their arguments, and the mistakes
// that get a hint instead of an action.
#include "CommandLine.h"

#include <gtest/gtest.h>

#include "support/RowName.h"

namespace {

using runner::Command;
using runner::CommandLine;
using Kind = Command::Kind;

struct Row {
  std::string name;
  std::string line;
  Kind kind;
  std::string argument;
  bool on = false;
  std::string data{};
};

class CommandLineTable : public ::testing::TestWithParam<Row> {};

TEST_P(CommandLineTable, Parses) {
  const Row& row = GetParam();
  const Command command = CommandLine::Parse(row.line);
  EXPECT_EQ(command.kind, row.kind) << row.line;
  EXPECT_EQ(command.argument, row.argument) << row.line;
  EXPECT_EQ(command.on, row.on) << row.line;
  EXPECT_EQ(command.data, row.data) << row.line;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineTable,
    ::testing::Values(
        Row{"empty", "", Kind::None, ""}, Row{"blank", "  \t ", Kind::None, ""},
        Row{"question", "高血压吃什么？", Kind::Question, "高血压吃什么？"},
        Row{"question_trimmed", "  睡不着怎么办 \r", Kind::Question, "睡不着怎么办"},
        Row{"question_with_slash_inside", "a/b", Kind::Question, "a/b"},
        Row{"help", "/help", Kind::Help, ""}, Row{"chat_on", "/chat on", Kind::Chat, "", true},
        Row{"chat_off", "/chat   off", Kind::Chat, "", false},
        Row{"chat_without_state", "/chat", Kind::Invalid, "usage: /chat on|off"},
        Row{"chat_bad_state", "/chat maybe", Kind::Invalid, "usage: /chat on|off"},
        Row{"login", "/login", Kind::Login, ""}, Row{"login_token", "/login tok-2", Kind::Login, "tok-2"},
        Row{"logout", "/logout", Kind::Logout, ""},
        Row{"logout_with_argument", "/logout now", Kind::Invalid, "/logout takes no argument"},
        Row{"mute_on", "/mute on", Kind::Mute, "", true}, Row{"mute_off", "/mute off", Kind::Mute, "", false},
        Row{"background", "/background", Kind::Background, ""}, Row{"return", "/return", Kind::Return, ""},
        Row{"replay_last", "/replay", Kind::Replay, ""}, Row{"replay_number", "/replay 12", Kind::Replay, "12"},
        Row{"replay_not_a_number", "/replay x1", Kind::Invalid, "usage: /replay [N] (N is a card number)"},
        Row{"offline", "/offline", Kind::Offline, ""}, Row{"online", "/online", Kind::Online, ""},
        Row{"item", "/item 问卷", Kind::Item, "问卷"},
        Row{"item_without_kind", "/item", Kind::Invalid, "usage: /item KIND"},
        Row{"send_action", "/send unity_page_on_top_layer", Kind::Send, "unity_page_on_top_layer"},
        Row{"send_action_and_data", "/send send_answer_from_app  早睡,早起 ", Kind::Send, "send_answer_from_app", false,
            "早睡,早起"},
        Row{"send_without_action", "/send", Kind::Invalid, "usage: /send ACTION [DATA]"},
        Row{"wait", "/wait", Kind::Wait, ""}, Row{"stats", "/stats", Kind::Stats, ""},
        Row{"quit", "/quit", Kind::Quit, ""},
        Row{"unknown", "/dance", Kind::Invalid, "unknown command /dance; /help lists the commands"},
        Row{"case_matters", "/QUIT", Kind::Invalid, "unknown command /QUIT; /help lists the commands"},
        Row{"slash_alone", "/", Kind::Invalid, "unknown command /; /help lists the commands"}),
    test::RowName());

TEST(CommandLineHelp, ListsEveryCommandItParses) {
  const std::string help = CommandLine::Help();
  for (const char* name : {"/help", "/chat", "/login", "/logout", "/mute", "/background", "/return", "/replay",
                           "/offline", "/online", "/send", "/item", "/wait", "/quit"}) {
    EXPECT_NE(help.find(std::string("  ") + name), std::string::npos) << name;
    EXPECT_NE(CommandLine::Parse(name).argument.rfind("unknown command", 0), 0u) << name;
  }
}

}  // namespace
