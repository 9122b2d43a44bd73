// Cuts the chunks of a streamed answer into speech pieces. A piece ends with the first chunk that
// holds one of the full-width marks "，" "：" "。" "？" "！" (the whole chunk goes with it, text after
// the mark included) or with the last chunk of the stream; ASCII punctuation never cuts. The buffer
// is the caller's, so whoever clears the pending speech can clear it too. Stateless; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class SentenceCutter {
 public:
  // True when the chunk holds at least one of the five full-width marks.
  static bool HasSentenceMark(std::string_view chunk);

  // Appends the chunk to `buffer`. When the chunk holds a mark or ends the stream, the buffer is
  // returned as one piece and left empty; an empty piece is dropped (it would be no speech).
  static std::optional<std::string> Feed(std::string& buffer, std::string_view chunk, bool isEnd);
};
