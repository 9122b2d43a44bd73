// The stand-in's built-in health answers in Chinese: a few topics found by keywords in the question
// (sleep, blood pressure, diet, exercise) and a default. Each topic has a short answer to stream, a
// detailed answer, a Chinese-medicine view, related questions and a health label. Read-only after
// construction; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace standins {

class AnswerBook {
 public:
  struct Topic {
    std::string name;                   // "sleep", "blood-pressure", "diet", "exercise", "default"
    std::vector<std::string> keywords;  // any of them in the question selects the topic
    std::string answer;
    std::string detail;
    std::string chineseMedicine;
    std::vector<std::string> simQues;
    std::string healthLabel;
  };

  AnswerBook();

  // The first topic one of whose keywords the question holds; the default topic otherwise.
  const Topic& Find(std::string_view question) const;
  const std::vector<Topic>& topics() const { return topics_; }

  // The polite answer given when the language model cannot be reached.
  static const std::string& ErrorAnswer();

  // Cuts a UTF-8 text into pieces of at most `codePoints` characters, as a model streams its
  // answer; a broken UTF-8 sequence is kept whole in its piece.
  static std::vector<std::string> Pieces(std::string_view text, size_t codePoints);

 private:
  std::vector<Topic> topics_;
};

}  // namespace standins
