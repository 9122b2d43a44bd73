#include "replies/TextCardWriter.h"

#include "platform/Utf8.h"
#include "platform/json/JsonWriter.h"

namespace {

// The start of the card's JSON text when its content is an empty text.
constexpr std::string_view kEmptyContent = "{\"content\":\"\"";
// Buffers above this size are released when a new answer starts, so one long answer does not
// keep its memory for the rest of the run.
constexpr size_t kKeptCapacity = 256 * 1024;

bool IsValidUtf8(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const size_t start = pos;
    if (engine::Utf8::Next(text, pos) == engine::Utf8::kReplacement && pos - start == 1) return false;
  }
  return true;
}

void Restart(std::string& buffer) {
  if (buffer.capacity() > kKeptCapacity) {
    std::string().swap(buffer);
  } else {
    buffer.clear();
  }
}

}  // namespace

void TextCardWriter::AppendEscaped(std::string& out, std::string_view text, int times) {
  std::string_view current = text;
  for (int level = 0; level < times; ++level) {
    std::string& target = scratch_[level % 2];
    target.clear();
    engine::JsonWriter::AppendString(target, current);
    current = std::string_view(target).substr(1, target.size() - 2);
  }
  out.append(current);
}

void TextCardWriter::Write(const TextNativeData& card, std::string_view content) {
  cardJson_.clear();
  engine::JsonWriter::Append(cardJson_, card);
  if (!cardJson_.starts_with(kEmptyContent)) {
    WriteWhole(card, content);
    return;
  }
  // The card's text goes between the quotes of the empty content. The head never changes, and
  // the tail only changes with the card's other fields, which stay the same for most of a stream.
  const std::string_view json(cardJson_);
  if (head_.empty()) AppendEscaped(head_, json.substr(0, kEmptyContent.size() - 1), 2);
  const std::string_view tailJson = json.substr(kEmptyContent.size() - 1);
  if (tail_.empty() || tailJson != tailJson_) {
    tailJson_.assign(tailJson);
    tail_.clear();
    AppendEscaped(tail_, tailJson, 2);
  }

  std::string_view added;
  if (sourceValid_ && content.size() >= source_.size() && content.substr(0, source_.size()) == source_) {
    added = content.substr(source_.size());
  } else {
    Restart(source_);
    Restart(escaped_);
    sourceValid_ = true;
    added = content;
  }
  AppendEscaped(escaped_, added, 3);
  source_.append(added);
  sourceValid_ = sourceValid_ && IsValidUtf8(added);
}

void TextCardWriter::WriteWhole(const TextNativeData& card, std::string_view content) {
  TextNativeData whole = card;
  whole.content = std::string(content);
  head_.clear();
  tail_.clear();
  tailJson_.clear();
  Restart(source_);
  Restart(escaped_);
  sourceValid_ = false;
  AppendEscaped(escaped_, engine::JsonWriter::Write(whole), 2);
}
