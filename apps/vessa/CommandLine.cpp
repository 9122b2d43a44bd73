#include "CommandLine.h"

#include <array>

namespace runner {
namespace {

std::string_view Trim(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

struct Entry {
  std::string_view name;
  Command::Kind kind;
  enum class Argument { None, OnOff, Optional, Required } argument;
  std::string_view usage;
  std::string_view help;
};

constexpr std::array kCommands{
    Entry{"help", Command::Kind::Help, Entry::Argument::None, "/help", "lists the commands"},
    Entry{"chat", Command::Kind::Chat, Entry::Argument::OnOff, "/chat on|off", "opens or closes the host's chat view"},
    Entry{"login", Command::Kind::Login, Entry::Argument::Optional, "/login [token]",
          "logs in with the token (default: the one configured)"},
    Entry{"logout", Command::Kind::Logout, Entry::Argument::None, "/logout", "logs the user out"},
    Entry{"mute", Command::Kind::Mute, Entry::Argument::OnOff, "/mute on|off", "mutes or unmutes the assistant"},
    Entry{"background", Command::Kind::Background, Entry::Argument::None, "/background", "sends the app to the background"},
    Entry{"return", Command::Kind::Return, Entry::Argument::None, "/return", "brings the app back"},
    Entry{"replay", Command::Kind::Replay, Entry::Argument::Optional, "/replay [N]",
          "plays card #N again (default: the last text card); again while it plays stops it"},
    Entry{"offline", Command::Kind::Offline, Entry::Argument::None, "/offline", "reports the internet as unreachable"},
    Entry{"online", Command::Kind::Online, Entry::Argument::None, "/online", "reports the internet as reachable"},
    Entry{"send", Command::Kind::Send, Entry::Argument::Required, "/send ACTION [DATA]",
          "sends any host action with its data as typed, e.g. /send unity_page_on_top_layer"},
    Entry{"item", Command::Kind::Item, Entry::Argument::Required, "/item KIND",
          "asks the conversation stand-in to send one reply item of that kind"},
    Entry{"wait", Command::Kind::Wait, Entry::Argument::None, "/wait",
          "holds the next lines until the questions so far are answered and spoken (at most 60 s)"},
    Entry{"stats", Command::Kind::Stats, Entry::Argument::None, "/stats",
          "P50/P95 of each stage of the questions so far, and the layer's own share"},
    Entry{"quit", Command::Kind::Quit, Entry::Argument::None, "/quit", "ends the run"},
};

Command Invalid(std::string text) { return Command{Command::Kind::Invalid, std::move(text), {}, false}; }

}  // namespace

Command CommandLine::Parse(std::string_view line) {
  line = Trim(line);
  if (line.empty()) return {};
  if (line.front() != '/') return Command{Command::Kind::Question, std::string(line), {}, false};

  std::string_view rest = line.substr(1);
  const size_t space = rest.find_first_of(" \t");
  const std::string_view name = rest.substr(0, space);
  const std::string_view argument = space == std::string_view::npos ? std::string_view() : Trim(rest.substr(space));
  for (const auto& entry : kCommands) {
    if (entry.name != name) continue;
    Command command{entry.kind, {}, {}, false};
    switch (entry.argument) {
      case Entry::Argument::None:
        if (!argument.empty()) return Invalid(std::string(entry.usage) + " takes no argument");
        break;
      case Entry::Argument::OnOff:
        if (argument != "on" && argument != "off") return Invalid("usage: " + std::string(entry.usage));
        command.on = argument == "on";
        break;
      case Entry::Argument::Required:
        if (argument.empty()) return Invalid("usage: " + std::string(entry.usage));
        command.argument = std::string(argument);
        break;
      case Entry::Argument::Optional:
        command.argument = std::string(argument);
        break;
    }
    if (entry.kind == Command::Kind::Send) {
      const size_t gap = command.argument.find_first_of(" \t");
      if (gap != std::string::npos) {
        command.data = std::string(Trim(std::string_view(command.argument).substr(gap)));
        command.argument.resize(gap);
      }
    }
    if (entry.kind == Command::Kind::Replay && !command.argument.empty() &&
        command.argument.find_first_not_of("0123456789") != std::string::npos) {
      return Invalid("usage: " + std::string(entry.usage) + " (N is a card number)");
    }
    return command;
  }
  return Invalid("unknown command /" + std::string(name) + "; /help lists the commands");
}

std::string CommandLine::Help() {
  std::string text = "Type a question, or one of these commands:\n";
  for (const auto& entry : kCommands) {
    std::string usage(entry.usage);
    usage.resize(std::max<size_t>(usage.size() + 2, 16), ' ');
    text += "  " + usage + std::string(entry.help) + "\n";
  }
  return text;
}

}  // namespace runner
