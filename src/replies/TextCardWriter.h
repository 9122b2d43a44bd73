// Writes the "text" card of a streamed answer in the form it takes inside the host envelope: the
// card's JSON text escaped twice more, once for the NativeData payload and once for the envelope.
// The card is kept in three parts (head, text, tail); the text part grows in place with the stream,
// so each chunk escapes only the text added since the previous card instead of re-escaping the
// whole answer three times. The bytes are always those JsonWriter gives for the same card, escaped
// by JsonWriter twice. Main thread only.
#pragma once

#include <string>
#include <string_view>

#include "bridge/TextNativeData.h"

class TextCardWriter {
 public:
  // `card` holds every field but the text, whose content is left as an empty text; `content` is
  // the card's text. A card with any other content is written whole, without the shortcut.
  void Write(const TextNativeData& card, std::string_view content);

  // The consecutive parts of the twice-escaped card; valid until the next Write.
  std::string_view Head() const { return head_; }
  std::string_view Content() const { return escaped_; }
  std::string_view Tail() const { return tail_; }

 private:
  // Appends `text` escaped as a JSON string body (no quotes) `times` times over.
  void AppendEscaped(std::string& out, std::string_view text, int times);
  void WriteWhole(const TextNativeData& card, std::string_view content);

  std::string head_;
  std::string tail_;
  std::string tailJson_;  // the part of the card that tail_ holds escaped
  std::string source_;   // the text that escaped_ holds
  std::string escaped_;  // source_ escaped three times: once in the card, twice around it
  // source_ is valid UTF-8, so escaping text appended to it gives the same bytes as escaping the
  // whole; a malformed tail could combine with the following bytes.
  bool sourceValid_ = false;
  std::string cardJson_;
  std::string scratch_[2];
};
