// The stage times the layer reports for each question (vessa_set_stage_sink), gathered by the
// runner: a table of each stage's P50 and P95 after the question was received, with the layer's own
// share of the time to first sound, and the same stages as Chrome trace-event JSON (chrome://tracing,
// Perfetto).
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace runner {

class StageStats {
 public:
  // Every other stage is measured from this one.
  static constexpr const char* kReceived = "question received";
  // The spans inside the layer on the road to the first sound: the rest is waiting on the services
  // (and on the frame that hands their answer over).
  static const std::vector<std::pair<std::string_view, std::string_view>>& LayerSpans();
  // The questions kept; older ones make room.
  static constexpr size_t kMaxQuestions = 10000;

  // One stage of a question; a second report of a stage is ignored.
  void Add(const std::string& question, const std::string& stage, double seconds);

  // One row per stage in the order they first came, then the layer's share; milliseconds.
  std::string Table() const;
  // Complete events ("ph":"X"), one per stage from the stage before it, one track per question.
  std::string TraceJson() const;
  size_t questionCount() const { return questions_.size(); }
  bool empty() const { return questions_.empty(); }

  // Nearest-rank percentile of the values (p in 0...100); empty for no values.
  static std::optional<double> Percentile(std::vector<double> values, double p);

 private:
  struct Question {
    std::string id;
    std::vector<std::pair<std::string, double>> stages;
    std::optional<double> Find(std::string_view stage) const;
  };

  std::vector<Question> questions_;
  std::map<std::string, size_t, std::less<>> index_;
  std::vector<std::string> stageOrder_;
};

}  // namespace runner
