// The user's typed lines, read on the main thread between frames: Poll() waits for input at most
// until the next frame is due, so the frame loop never blocks on the keyboard and Ctrl-C (which
// interrupts the wait) ends the run at once. On a terminal, libedit edits the line and keeps a
// history (saved in a file when one is given); from a pipe, lines are read as they come.
// One instance at a time (libedit's line handler is a plain function).
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace runner {

class LineInput {
 public:
  // `interactive`: stdin and stdout are a terminal.
  LineInput(bool interactive, std::string prompt, std::string historyFile);
  ~LineInput();
  LineInput(const LineInput&) = delete;
  LineInput& operator=(const LineInput&) = delete;

  // Waits up to `timeout` for input and returns the lines completed meanwhile (possibly none).
  // A wait interrupted by a signal returns early with what it has.
  std::vector<std::string> Poll(std::chrono::milliseconds timeout);
  // The input ended (end of file, Ctrl-D on an empty line, a read error).
  bool Ended() const { return ended_; }
  bool interactive() const { return interactive_; }

  // Around other output on a terminal: take the prompt and the line being typed off the screen,
  // then put them back below what was printed. No-ops from a pipe.
  void HidePrompt();
  void ShowPrompt();

 private:
  static void OnLine(char* line);
  void ReadPipe();

  bool interactive_;
  std::string prompt_;
  std::string historyFile_;
  bool ended_ = false;
  bool promptHidden_ = false;
  std::string pending_;              // pipe: bytes of a line not yet complete
  std::vector<std::string> lines_;  // completed lines not yet returned
};

}  // namespace runner
