#include "StageStats.h"

#include <algorithm>
#include <boost/json.hpp>
#include <cmath>
#include <cstdio>

namespace runner {
namespace {

std::string Pad(std::string_view name) {
  std::string line(name);
  line.resize(std::max<size_t>(line.size() + 1, 22), ' ');
  return line;
}

std::string Row(std::string_view name, size_t n, std::optional<double> p50, std::optional<double> p95) {
  const auto ms = [](std::optional<double> v) {
    char text[32];
    if (v) {
      std::snprintf(text, sizeof text, "%10.2f", *v * 1000);
    } else {
      std::snprintf(text, sizeof text, "%10s", "-");
    }
    return std::string(text);
  };
  char count[16];
  std::snprintf(count, sizeof count, "%5zu", n);
  return Pad(name) + count + ms(p50) + ms(p95) + "\n";
}

}  // namespace

const std::vector<std::pair<std::string_view, std::string_view>>& StageStats::LayerSpans() {
  static const std::vector<std::pair<std::string_view, std::string_view>> spans = {
      {kReceived, "question sent"},
      {"first answer", "first card"},
      {"last audio", "playback"},
  };
  return spans;
}

std::optional<double> StageStats::Question::Find(std::string_view stage) const {
  for (const auto& [name, seconds] : stages) {
    if (name == stage) return seconds;
  }
  return std::nullopt;
}

void StageStats::Add(const std::string& question, const std::string& stage, double seconds) {
  auto found = index_.find(question);
  if (found == index_.end()) {
    if (questions_.size() >= kMaxQuestions) {
      index_.erase(questions_.front().id);
      questions_.erase(questions_.begin());
      for (auto& [id, at] : index_) --at;
    }
    found = index_.emplace(question, questions_.size()).first;
    questions_.push_back({question, {}});
  }
  Question& q = questions_[found->second];
  if (q.Find(stage)) return;
  q.stages.emplace_back(stage, seconds);
  if (std::find(stageOrder_.begin(), stageOrder_.end(), stage) == stageOrder_.end()) stageOrder_.push_back(stage);
}

std::optional<double> StageStats::Percentile(std::vector<double> values, double p) {
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  const double rank = std::ceil(p / 100 * static_cast<double>(values.size()));
  const size_t at = rank < 1 ? 0 : std::min(values.size(), static_cast<size_t>(rank)) - 1;
  return values[at];
}

std::string StageStats::Table() const {
  std::string text = "vessa: stage times of " + std::to_string(questions_.size()) +
                     " questions, ms after \"" + kReceived + "\"\n";
  text += Pad("stage") + "    n       P50       P95\n";
  for (const auto& stage : stageOrder_) {
    if (stage == kReceived) continue;
    std::vector<double> after;
    for (const auto& q : questions_) {
      const auto start = q.Find(kReceived);
      const auto at = q.Find(stage);
      if (start && at) after.push_back(*at - *start);
    }
    text += Row(stage, after.size(), Percentile(after, 50), Percentile(after, 95));
  }
  std::vector<double> share;
  for (const auto& q : questions_) {
    double sum = 0;
    bool complete = true;
    for (const auto& [from, to] : LayerSpans()) {
      const auto a = q.Find(from);
      const auto b = q.Find(to);
      if (!a || !b) {
        complete = false;
        break;
      }
      sum += *b - *a;
    }
    if (complete) share.push_back(sum);
  }
  text += Row("layer's share", share.size(), Percentile(share, 50), Percentile(share, 95));
  return text;
}

std::string StageStats::TraceJson() const {
  boost::json::array events;
  int track = 0;
  for (const auto& q : questions_) {
    ++track;
    auto stages = q.stages;
    std::stable_sort(stages.begin(), stages.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    for (size_t i = 0; i < stages.size(); ++i) {
      const double from = i == 0 ? stages[i].second : stages[i - 1].second;
      boost::json::object e;
      e["name"] = stages[i].first;
      e["cat"] = "question";
      e["ph"] = "X";
      e["ts"] = from * 1e6;
      e["dur"] = (stages[i].second - from) * 1e6;
      e["pid"] = 1;
      e["tid"] = track;
      e["args"] = boost::json::object{{"question", q.id}};
      events.push_back(std::move(e));
    }
    boost::json::object name;
    name["name"] = "thread_name";
    name["ph"] = "M";
    name["pid"] = 1;
    name["tid"] = track;
    name["args"] = boost::json::object{{"name", "question " + q.id}};
    events.push_back(std::move(name));
  }
  boost::json::object root;
  root["traceEvents"] = std::move(events);
  root["displayTimeUnit"] = "ms";
  return boost::json::serialize(root) + "\n";
}

}  // namespace runner
