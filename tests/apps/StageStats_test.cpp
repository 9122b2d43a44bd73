// The runner's stage table: percentiles by nearest rank, times after "question received", the
// layer's share summed over its spans, and the trace JSON's events.
#include "StageStats.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "support/RowName.h"

namespace {

using runner::StageStats;

struct PercentileRow {
  std::string name;
  std::vector<double> values;
  double p;
  std::optional<double> expected;
};

class StageStatsPercentile : public ::testing::TestWithParam<PercentileRow> {};

TEST_P(StageStatsPercentile, NearestRank) {
  const auto& row = GetParam();
  EXPECT_EQ(StageStats::Percentile(row.values, row.p), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StageStatsPercentile,
    ::testing::Values(PercentileRow{"none", {}, 50, std::nullopt}, PercentileRow{"one", {7}, 95, 7.0},
                      PercentileRow{"median_of_four", {4, 1, 3, 2}, 50, 2.0},
                      PercentileRow{"p95_of_twenty", {20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4,
                                                      3, 2, 1},
                                    95, 19.0},
                      PercentileRow{"p95_of_three", {1, 2, 3}, 95, 3.0}, PercentileRow{"p0", {5, 3}, 0, 3.0}),
    test::RowName());

// The row of the table that starts with `stage`.
std::string RowOf(const std::string& table, const std::string& stage) {
  size_t at = 0;
  while ((at = table.find(stage, at)) != std::string::npos) {
    if (at == 0 || table[at - 1] == '\n') return table.substr(at, table.find('\n', at) - at);
    ++at;
  }
  return {};
}

TEST(StageStats, TableGivesMillisecondsAfterTheQuestionAndTheLayersShare) {
  StageStats stats;
  // Two questions; the stages come in as the layer reports them, a repeat is ignored.
  for (int i = 0; i < 2; ++i) {
    const std::string q = "q" + std::to_string(i);
    const double t = 10.0 * i;
    stats.Add(q, "question received", t);
    stats.Add(q, "question sent", t + 0.001 * (i + 1));
    stats.Add(q, "first answer", t + 0.100);
    stats.Add(q, "first card", t + 0.102);
    stats.Add(q, "first card", t + 5);
    stats.Add(q, "last audio", t + 0.500 + i);
    stats.Add(q, "playback", t + 0.504 + i);
  }
  const std::string table = stats.Table();
  EXPECT_EQ(RowOf(table, "question sent"), "question sent             2      1.00      2.00") << table;
  EXPECT_EQ(RowOf(table, "first card"), "first card                2    102.00    102.00") << table;
  EXPECT_EQ(RowOf(table, "playback"), "playback                  2    504.00   1504.00") << table;
  // received→sent + first answer→first card + last audio→playback: 1+2+4 and 2+2+4 ms.
  EXPECT_EQ(RowOf(table, "layer's share"), "layer's share             2      7.00      8.00") << table;
  EXPECT_EQ(RowOf(table, "question received"), "");
}

TEST(StageStats, AQuestionMissingASpanIsLeftOutOfTheShare) {
  StageStats stats;
  stats.Add("q", "question received", 1);
  stats.Add("q", "question sent", 1.001);
  const std::string table = stats.Table();
  EXPECT_EQ(RowOf(table, "layer's share"), "layer's share             0         -         -") << table;
}

TEST(StageStats, TraceJsonHasOneCompleteEventPerStage) {
  StageStats stats;
  stats.Add("q1", "question received", 1.0);
  stats.Add("q1", "first answer", 1.25);
  stats.Add("q1", "question sent", 1.001);
  const auto root = boost::json::parse(stats.TraceJson()).as_object();
  const auto& events = root.at("traceEvents").as_array();
  std::vector<std::string> names;
  for (const auto& e : events) {
    const auto& o = e.as_object();
    if (o.at("ph") != "X") continue;
    names.emplace_back(o.at("name").as_string());
    if (o.at("name") == "first answer") {
      EXPECT_DOUBLE_EQ(o.at("ts").to_number<double>(), 1.001e6);
      EXPECT_NEAR(o.at("dur").to_number<double>(), 0.249e6, 1e-3);
      EXPECT_EQ(o.at("args").at("question"), "q1");
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"question received", "question sent", "first answer"}));
}

}  // namespace
