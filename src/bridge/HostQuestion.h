// One question that a host action asks the conversation server: the consultation record's content
// and question id, the typed-answer kind when the action asks for one, and the reply countdown.
#pragma once

#include <optional>
#include <string>

struct HostQuestion {
  std::optional<std::string> content;
  std::optional<std::string> questionId;
  // Set for the typed-answer record (1 detail, 2 normal, 3 Chinese medicine, 0 plain follow-up).
  std::optional<int> qaType;
  bool countdown = false;
  std::string countdownName;

  friend bool operator==(const HostQuestion&, const HostQuestion&) = default;
};
