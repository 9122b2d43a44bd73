#include "LineInput.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
// libedit's readline-compatible interface; it needs <cstdio> first.
#include <editline/readline.h>

namespace runner {
namespace {

LineInput* g_instance = nullptr;

// Waits for stdin; false on a time-out or an interrupting signal.
bool Readable(int timeoutMs) {
  pollfd fd{STDIN_FILENO, POLLIN, 0};
  const int n = poll(&fd, 1, timeoutMs);
  return n > 0;
}

}  // namespace

LineInput::LineInput(bool interactive, std::string prompt, std::string historyFile)
    : interactive_(interactive), prompt_(std::move(prompt)), historyFile_(std::move(historyFile)) {
  g_instance = this;
  if (!interactive_) return;
  rl_readline_name = "vessa";
  using_history();
  stifle_history(500);
  if (!historyFile_.empty()) read_history(historyFile_.c_str());
  rl_callback_handler_install(prompt_.c_str(), &LineInput::OnLine);
}

LineInput::~LineInput() {
  if (interactive_) {
    rl_callback_handler_remove();
    if (!historyFile_.empty()) write_history(historyFile_.c_str());
    std::fputs("\r\x1b[K", stdout);  // the prompt's row, left empty for the shell
    std::fflush(stdout);
  }
  g_instance = nullptr;
}

void LineInput::OnLine(char* line) {
  LineInput* self = g_instance;
  if (!self) return;
  if (!line) {
    self->ended_ = true;
    return;
  }
  if (*line) add_history(line);
  self->lines_.emplace_back(line);
  std::free(line);
  // After a line libedit goes back to reading whole lines; the handler puts it back to one
  // character at a time (and shows the prompt again).
  rl_callback_handler_install(self->prompt_.c_str(), &LineInput::OnLine);
}

void LineInput::ReadPipe() {
  char buffer[4096];
  const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
  if (n < 0 && errno == EINTR) return;
  if (n <= 0) {
    if (!pending_.empty()) lines_.push_back(std::move(pending_));
    pending_.clear();
    ended_ = true;
    return;
  }
  pending_.append(buffer, static_cast<size_t>(n));
  size_t start = 0;
  for (size_t end; (end = pending_.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = pending_.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines_.push_back(std::move(line));
  }
  pending_.erase(0, start);
}

std::vector<std::string> LineInput::Poll(std::chrono::milliseconds timeout) {
  if (ended_) poll(nullptr, 0, static_cast<int>(timeout.count()));  // only the wait
  if (!ended_ && lines_.empty() && Readable(static_cast<int>(timeout.count()))) {
    // Take what is there now (a paste arrives as many characters at once), then return.
    for (int i = 0; i < 4096 && !ended_; ++i) {
      if (interactive_) {
        rl_callback_read_char();
      } else {
        ReadPipe();
      }
      if (!Readable(0)) break;
    }
  }
  std::vector<std::string> lines;
  lines.swap(lines_);
  return lines;
}

void LineInput::HidePrompt() {
  if (!interactive_ || promptHidden_) return;
  std::fputs("\r\x1b[K", stdout);
  promptHidden_ = true;
}

void LineInput::ShowPrompt() {
  if (!interactive_ || !promptHidden_) return;
  promptHidden_ = false;
  std::fflush(stdout);
  rl_forced_update_display();
}

}  // namespace runner
