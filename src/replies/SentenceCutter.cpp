#include "replies/SentenceCutter.h"

#include <array>

namespace {

// Each mark is one three-byte UTF-8 sequence; a byte search cannot match inside another
// character, because UTF-8 lead bytes never occur as continuation bytes.
constexpr std::array<std::string_view, 5> kMarks = {
    "\xEF\xBC\x8C",  // ，
    "\xEF\xBC\x9A",  // ：
    "\xE3\x80\x82",  // 。
    "\xEF\xBC\x9F",  // ？
    "\xEF\xBC\x81",  // ！
};

}  // namespace

bool SentenceCutter::HasSentenceMark(std::string_view chunk) {
  for (std::string_view mark : kMarks) {
    if (chunk.find(mark) != std::string_view::npos) return true;
  }
  return false;
}

std::optional<std::string> SentenceCutter::Feed(std::string& buffer, std::string_view chunk, bool isEnd) {
  buffer.append(chunk);
  if (!isEnd && !HasSentenceMark(chunk)) return std::nullopt;
  if (buffer.empty()) return std::nullopt;
  std::string piece = std::move(buffer);
  buffer.clear();
  return piece;
}
