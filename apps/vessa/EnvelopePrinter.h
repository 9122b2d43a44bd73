// Turns the layer's outbound envelopes into readable lines: a card with its kind, number and text,
// page requests, play status, the start-up steps. A streamed text card grows under one message id;
// in Live mode (a terminal) its growing text is a live line that is rewritten in place and becomes a
// printed line with its final piece; in Final mode (a pipe) only the final text is printed, once,
// so scripts get stable output; Raw mode prints each envelope as it came.
//
// It also remembers what the runner needs to act as the host: the cards by number (for replays),
// which message plays, and which questions have their answer. Main thread only.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

class EnvelopePrinter {
 public:
  enum class Mode { Live, Final, Raw };

  struct Output {
    std::string action;               // the envelope's action ("" when unreadable)
    std::string page;                 // the page an "open_native_page" asks for
    std::vector<std::string> lines;   // lines to print, in order
    std::optional<std::string> live;  // Live mode: the growing stream's line after this envelope
  };

  struct Card {
    int number = 0;
    std::string kind;
    std::string messageId;
    std::string text;  // the text a replay speaks
    bool streaming = false;
  };

  explicit EnvelopePrinter(Mode mode) : mode_(mode) {}

  Output Print(std::string_view envelope);
  // Final mode: the streams that never got their final piece, as printed lines; Live mode: the
  // live line as a printed line. Called once at the end of a run.
  std::vector<std::string> Flush();

  // The live line now (Live mode, while a stream grows).
  const std::optional<std::string>& live() const { return live_; }
  // A card by its number, or the last text card for 0.
  const Card* FindCard(int number) const;
  // The message that plays now (between its play status "1" and "2"), or "".
  const std::string& Playing() const { return playing_; }
  // Whether a final card answering this question id has arrived.
  bool Answered(const std::string& questionId) const { return answered_.count(questionId) != 0; }

 private:
  std::string CardLine(std::string_view kind, std::string_view cardJson, Output& out);
  std::string Describe(std::string_view action, std::string_view data, Output& out);
  Card& CardFor(const std::string& kind, const std::string& messageId);
  std::string Label(const std::string& messageId) const;

  Mode mode_;
  std::vector<Card> cards_;                // by number - 1
  std::map<std::string, int> byMessageId_;  // message id -> card number
  std::set<std::string> answered_;
  std::string playing_;
  std::string liveId_;  // the stream the live line shows
  std::optional<std::string> live_;
};

}  // namespace runner
