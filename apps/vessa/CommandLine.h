// A typed line turned into what the user asked for: plain text is a question; a line starting with
// "/" is a command for one of the host app's other actions. Parsing only; the runner carries it out.
#pragma once

#include <string>
#include <string_view>

namespace runner {

struct Command {
  enum class Kind {
    None,       // an empty line
    Question,   // argument: the text
    Help,
    Chat,       // on: the host's chat view is open
    Login,      // argument: a token, or empty for the configured one
    Logout,
    Mute,       // on: the assistant is muted
    Background,
    Return,
    Replay,     // argument: a card number, or empty for the last text card
    Offline,
    Online,
    Wait,       // until the questions sent are answered and nothing plays
    Send,       // argument: an action; data: its data, as typed
    Item,       // argument: a reply item kind for the conversation stand-in
    Stats,      // the stage times of the questions so far
    Quit,
    Invalid,    // argument: what to tell the user
  };
  Kind kind = Kind::None;
  std::string argument;
  std::string data;
  bool on = false;
};

class CommandLine {
 public:
  static Command Parse(std::string_view line);
  // One line per command, for /help.
  static std::string Help();
};

}  // namespace runner
