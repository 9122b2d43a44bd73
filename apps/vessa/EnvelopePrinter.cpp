#include "EnvelopePrinter.h"

#include <boost/json.hpp>

namespace runner {
namespace json = boost::json;
namespace {

// A JSON text parsed into an object, or nothing when it is not one.
std::optional<json::object> ParseObject(std::string_view text) {
  boost::system::error_code ec;
  json::value value = json::parse(text, ec);
  if (ec || !value.is_object()) return std::nullopt;
  return std::move(value.as_object());
}

// A text member; null, missing or another type give "".
std::string Text(const json::object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  if (!v) return {};
  if (v->is_string()) return std::string(v->as_string());
  return {};
}

std::optional<int64_t> Integer(const json::object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  if (!v || !v->is_int64()) return std::nullopt;
  return v->as_int64();
}

// One line on screen: line breaks inside a text are shown as a mark.
std::string OneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') continue;
    if (text[i] == '\n') {
      out += " \u23CE ";
      continue;
    }
    out += text[i];
  }
  return out;
}

void Append(std::string& to, std::string_view text, std::string_view separator) {
  if (text.empty()) return;
  if (!to.empty()) to += separator;
  to += text;
}

// The texts of a list member: plain texts, or one member of each object.
std::string List(const json::object& o, std::string_view key, std::string_view member = {}) {
  const auto* v = o.if_contains(key);
  if (!v || !v->is_array()) return {};
  std::string out;
  for (const auto& item : v->as_array()) {
    if (item.is_string()) Append(out, item.as_string(), " | ");
    if (item.is_object() && !member.empty()) Append(out, Text(item.as_object(), member), " | ");
  }
  return out;
}

}  // namespace

EnvelopePrinter::Card& EnvelopePrinter::CardFor(const std::string& kind, const std::string& messageId) {
  if (!messageId.empty()) {
    if (auto it = byMessageId_.find(messageId); it != byMessageId_.end()) return cards_[it->second - 1];
  }
  Card card;
  card.number = static_cast<int>(cards_.size()) + 1;
  card.kind = kind;
  card.messageId = messageId;
  cards_.push_back(card);
  if (!messageId.empty()) byMessageId_[messageId] = card.number;
  return cards_.back();
}

std::string EnvelopePrinter::Label(const std::string& messageId) const {
  if (auto it = byMessageId_.find(messageId); it != byMessageId_.end()) return "#" + std::to_string(it->second);
  if (messageId.empty()) return "(no message id)";
  return messageId.substr(0, 8);
}

const EnvelopePrinter::Card* EnvelopePrinter::FindCard(int number) const {
  if (number > 0) return number <= static_cast<int>(cards_.size()) ? &cards_[number - 1] : nullptr;
  for (auto it = cards_.rbegin(); it != cards_.rend(); ++it) {
    if (it->kind == "text") return &*it;
  }
  return nullptr;
}

std::string EnvelopePrinter::CardLine(std::string_view kind, std::string_view cardJson, Output& out) {
  const auto card = ParseObject(cardJson);
  if (!card) return "[" + std::string(kind) + "] (unreadable card) " + OneLine(cardJson);
  const std::string messageId = Text(*card, "messageId");
  const std::string questionId = Text(*card, "questionId");
  const std::string content = Text(*card, "content");
  const std::string title = Text(*card, "title");

  std::string text;
  Append(text, title, ": ");
  Append(text, content, ": ");
  std::string list;
  if (kind == "question") list = List(*card, "questions", "questionItemDesc");
  if (kind == "associate_inputs") list = List(*card, "associates");
  if (kind == "today_topics") list = List(*card, "topicList");
  if (!list.empty()) Append(text, "[" + list + "]", " ");
  if (kind == "reminder") {
    std::string when = Text(*card, "year") + "-" + Text(*card, "month") + "-" + Text(*card, "day") + " " +
                       Text(*card, "hour") + ":" + Text(*card, "minute");
    Append(when, Text(*card, "weekStr"), ", ");
    Append(text, "(" + when + ")", " ");
  }
  if (const std::string link = Text(*card, "linkUrl"); !link.empty()) Append(text, "<" + link + ">", " ");

  // A text card with an end state belongs to a stream: state 1 still grows, 2 is its final piece.
  const auto endState = kind == "text" ? Integer(*card, "isEndStatue").value_or(0) : 0;
  Card& entry = CardFor(std::string(kind), messageId);
  entry.text = content.empty() ? title : content;
  entry.streaming = endState == 1;
  std::string line = "[" + std::string(kind) + " #" + std::to_string(entry.number) + "]";
  Append(line, OneLine(text), " ");
  if (endState == 1) {
    if (mode_ == Mode::Live) {
      // Another stream took over: its line stays as it was.
      if (live_ && liveId_ != messageId) out.lines.push_back(*live_);
      live_ = line;
      liveId_ = messageId;
    }
    return {};
  }
  if (!questionId.empty()) answered_.insert(questionId);
  if (mode_ == Mode::Live && endState == 2 && liveId_ == messageId) {
    live_.reset();
    liveId_.clear();
  }
  return line;
}

std::string EnvelopePrinter::Describe(std::string_view action, std::string_view data, Output& out) {
  if (action == "send_msg_to_app") {
    const auto native = ParseObject(data);
    if (!native) return "[card] (unreadable) " + OneLine(data);
    return CardLine(Text(*native, "messageType"), Text(*native, "data"), out);
  }
  if (action == "native_rec_get_init_data") return "[asked for start-up data]";
  if (action == "on_received_loading_finished") return "[loading finished]";
  if (action == "on_received_play_status_changed") {
    const auto status = ParseObject(data);
    if (!status) return "[play] (unreadable) " + OneLine(data);
    const std::string id = Text(*status, "messageId");
    const std::string value = Text(*status, "playStatus");
    if (value == "1") {
      playing_ = id;
      return "[play] started " + Label(id);
    }
    if (value == "2") {
      if (playing_ == id) playing_.clear();
      return "[play] ended " + Label(id);
    }
    return "[play] status \"" + value + "\" " + Label(id);
  }
  if (action == "open_native_page") {
    const auto page = ParseObject(data);
    if (!page) return "[page] (unreadable) " + OneLine(data);
    out.page = Text(*page, "pageName");
    std::string line = "[page] " + out.page;
    Append(line, OneLine(Text(*page, "data")), " ");
    return line;
  }
  if (action == "on_control_navigationbar") {
    if (data == "0") return "[navigation bar] hidden";
    if (data == "1") return "[navigation bar] shown";
  }
  if (action == "open_task_desc") {
    boost::system::error_code ec;
    const json::value list = json::parse(data, ec);
    std::string line;
    if (!ec && list.is_array()) {
      for (const auto& item : list.as_array()) {
        if (!item.is_object()) continue;
        std::string entry = Text(item.as_object(), "title");
        Append(entry, Text(item.as_object(), "desc"), ": ");
        Append(line, entry, " | ");
      }
    }
    return "[task description] " + OneLine(line.empty() ? data : std::string_view(line));
  }
  std::string line = "[" + std::string(action) + "]";
  Append(line, OneLine(data), " ");
  return line;
}

EnvelopePrinter::Output EnvelopePrinter::Print(std::string_view envelope) {
  Output out;
  const auto message = ParseObject(envelope);
  std::string line;
  if (!message || Text(*message, "action").empty()) {
    line = "[unreadable envelope] " + OneLine(envelope);
  } else {
    out.action = Text(*message, "action");
    line = Describe(out.action, Text(*message, "data"), out);
  }
  if (mode_ == Mode::Raw) {
    out.lines.emplace_back(envelope);
  } else if (!line.empty()) {
    out.lines.push_back(std::move(line));
  }
  out.live = live_;
  return out;
}

std::vector<std::string> EnvelopePrinter::Flush() {
  std::vector<std::string> lines;
  if (mode_ == Mode::Live && live_) lines.push_back(*live_ + " (unfinished)");
  if (mode_ == Mode::Final) {
    for (const auto& card : cards_) {
      if (card.streaming) lines.push_back("[text #" + std::to_string(card.number) + "] " + OneLine(card.text) + " (unfinished)");
    }
  }
  live_.reset();
  liveId_.clear();
  return lines;
}

}  // namespace runner
