// Where the runner's lines go. Printed lines pile up as usual; on a terminal one live line (the
// stream that is still growing) sits right above the prompt and is rewritten in place ("\r" and
// ESC[K), cut to the terminal's width from the left so it always takes one row. Notes of the runner
// itself go to stdout, or to stderr in raw mode so that stdout holds nothing but envelopes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

class LineInput;

class Screen {
 public:
  // `terminal`: stdout is a terminal (live lines and escapes); `notesToStderr`: raw mode.
  Screen(bool terminal, bool notesToStderr, LineInput* input);

  // Lines to print, then the live line to show (nullopt: none).
  void Show(const std::vector<std::string>& lines, const std::optional<std::string>& live);
  void Note(std::string_view text);  // one or more lines of the runner's own
  // A typed line moved the prompt down a row: the live line shown so far stays where it is, as it
  // was, and the next update shows it anew above the prompt.
  void LineEntered();

  // The tail of `line` that fits `columns` terminal columns, with "…" in front when cut; a
  // character outside 7-bit ASCII is taken as two columns wide.
  static std::string FitTail(std::string_view line, int columns);

 private:
  int Columns() const;

  bool terminal_;
  bool notesToStderr_;
  LineInput* input_;
  std::optional<std::string> live_;  // the live line to show
  bool liveOnScreen_ = false;        // it is the row right above the prompt
};

}  // namespace runner
