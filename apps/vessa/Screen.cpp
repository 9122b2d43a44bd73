#include "Screen.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "LineInput.h"

namespace runner {

Screen::Screen(bool terminal, bool notesToStderr, LineInput* input)
    : terminal_(terminal), notesToStderr_(notesToStderr), input_(input) {}

int Screen::Columns() const {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

std::string Screen::FitTail(std::string_view line, int columns) {
  // Widths from the end, one UTF-8 character at a time.
  int width = 0;
  size_t start = line.size();
  while (start > 0) {
    size_t begin = start - 1;
    while (begin > 0 && (static_cast<unsigned char>(line[begin]) & 0xC0) == 0x80) --begin;
    const int w = static_cast<unsigned char>(line[begin]) < 0x80 ? 1 : 2;
    if (width + w > columns) break;
    width += w;
    start = begin;
  }
  if (start == 0) return std::string(line);
  // Room for the mark: drop characters until one column is free.
  while (width + 1 > columns && start < line.size()) {
    const int w = static_cast<unsigned char>(line[start]) < 0x80 ? 1 : 2;
    ++start;
    while (start < line.size() && (static_cast<unsigned char>(line[start]) & 0xC0) == 0x80) ++start;
    width -= w;
  }
  return "\u2026" + std::string(line.substr(start));
}

void Screen::Show(const std::vector<std::string>& lines, const std::optional<std::string>& live) {
  if (!terminal_) {
    for (const auto& line : lines) std::printf("%s\n", line.c_str());
    if (!lines.empty()) std::fflush(stdout);
    return;
  }
  if (lines.empty() && live == live_ && (liveOnScreen_ || !live_)) return;
  if (input_) input_->HidePrompt();
  // The live line is the row above the cursor's.
  if (liveOnScreen_) std::fputs("\x1b[1A\r\x1b[K", stdout);
  for (const auto& line : lines) std::printf("%s\n", line.c_str());
  live_ = live;
  // One column short of the width: a full row would wrap the cursor to the next one.
  if (live_) std::printf("%s\n", FitTail(*live_, Columns() - 1).c_str());
  liveOnScreen_ = live_.has_value();
  std::fflush(stdout);
  if (input_) input_->ShowPrompt();
}

void Screen::LineEntered() { liveOnScreen_ = false; }

void Screen::Note(std::string_view text) {
  if (notesToStderr_) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    return;
  }
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find('\n', start);
    const std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!line.empty() || end != std::string_view::npos) lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  Show(lines, live_);
}

}  // namespace runner
