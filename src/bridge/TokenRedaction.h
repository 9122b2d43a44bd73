// Hides secrets in texts that are about to be logged: user tokens in host envelopes in both
// directions and their payloads, and whatever members a caller names (the backend's replies). A text
// that parses as JSON is masked by member: every member whose decoded name is one of the keys (in
// any case, however its name is escaped) has its value replaced by "***", also inside JSON texts
// carried as string values (the envelope's `data`). Text that does not parse is masked by its
// literal key text. Stateless; any thread.
#pragma once

#include <span>
#include <string>
#include <string_view>

class TokenRedaction {
 public:
  // The text with every token value masked; the text as it came when it holds none.
  static std::string Redact(std::string_view text);
  // The same for the members named by `keys` (lower-case ASCII, compared without regard to case).
  static std::string Redact(std::string_view text, std::span<const std::string_view> keys);
  // Masks the value after every literal "userToken" key, plain or inside an escaped JSON string;
  // for text that does not parse.
  static std::string MaskLiteral(std::string_view text);
  static std::string MaskLiteral(std::string_view text, std::span<const std::string_view> keys);
};
