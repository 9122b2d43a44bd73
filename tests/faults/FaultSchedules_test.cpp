// Seeded fault schedules over the whole layer (FaultSchedule draws the events, FaultDriver runs them
// against loopback servers on the manual clock, FaultInvariants judges the outcome).
//
// `make test` runs seeds 1 to 320 in blocks of 40 (FaultSchedules/Block.HoldTheirInvariants/...).
// A failing seed prints its event trace, its violations and the last log lines.
//
// One seed alone, with its trace printed whether it fails or not:
//   VESSA_FAULT_SEED=1234 build/tests/test_faults --gtest_filter=FaultSchedules.FromTheEnvironment
// A range (what `make faults SEEDS=10000 FIRST=1` runs, split over processes):
//   VESSA_FAULT_FIRST=1 VESSA_FAULT_SEEDS=10000 build/tests/test_faults --gtest_filter=FaultSchedules.FromTheEnvironment
// VESSA_FAULT_VERBOSE=1 prints the trace of every seed of a run, passing ones too.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "FaultDriver.h"
#include "FaultInvariants.h"
#include "FaultSchedule.h"

namespace {

using faults::FaultDriver;
using faults::FaultSchedule;

// What a crash prints: the seed and the trace so far.
const std::string* g_trace = nullptr;
std::string g_crashHead;

extern "C" void OnCrash(int signal) {
  auto say = [](const char* text, size_t size) { (void)!write(STDERR_FILENO, text, size); };
  say(g_crashHead.data(), g_crashHead.size());
  if (g_trace) say(g_trace->data(), g_trace->size());
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

struct SeedResult {
  bool ran = false;
  std::vector<std::string> violations;
  std::string report;  // trace, violations and the last log lines
};

SeedResult RunSeed(uint64_t seed) {
  const FaultSchedule schedule = FaultSchedule::Generate(seed);
  FaultDriver driver(schedule);
  g_crashHead = "\nfault schedule seed " + std::to_string(seed) + " crashed; its trace so far:\n";
  g_trace = &driver.trace();
  for (int s : {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL}) std::signal(s, OnCrash);
  SeedResult r;
  r.ran = driver.Run();
  if (r.ran) r.violations = faults::Violations(driver.outcome());
  g_trace = nullptr;
  r.report = "---- seed " + std::to_string(seed) + " (run alone: VESSA_FAULT_SEED=" + std::to_string(seed) +
             ")\n" + driver.trace();
  for (const auto& v : r.violations) r.report += "VIOLATION: " + v + "\n";
  const auto& lines = driver.outcome().logLines;
  r.report += "last log lines:\n";
  for (size_t i = lines.size() > 25 ? lines.size() - 25 : 0; i < lines.size(); ++i) {
    r.report += "  " + lines[i].substr(0, 200) + "\n";
  }
  return r;
}

// Runs seeds first ... first + count - 1; every failing one is reported, the first few in full.
void RunSeeds(uint64_t first, uint64_t count, bool printAll) {
  const bool verbose = std::getenv("VESSA_FAULT_VERBOSE") != nullptr;
  std::vector<uint64_t> failing;
  for (uint64_t seed = first; seed < first + count; ++seed) {
    SeedResult r = RunSeed(seed);
    if (printAll || verbose) std::printf("%s", r.report.c_str());
    if (!r.ran) {
      ADD_FAILURE() << "seed " << seed << " could not start its run\n" << r.report;
      failing.push_back(seed);
      continue;
    }
    if (r.violations.empty()) continue;
    failing.push_back(seed);
    if (failing.size() <= 3 && !printAll) {
      ADD_FAILURE() << r.report;
    } else {
      std::string gist;
      for (const auto& v : r.violations) gist += "\n  " + v;
      ADD_FAILURE() << "seed " << seed << " (VESSA_FAULT_SEED=" << seed << " for its trace):" << gist;
    }
  }
  std::string list;
  for (uint64_t s : failing) list += " " + std::to_string(s);
  std::printf("fault schedules %llu..%llu: %zu failing%s\n", static_cast<unsigned long long>(first),
              static_cast<unsigned long long>(first + count - 1), failing.size(), list.c_str());
}

constexpr uint64_t kBlock = 40;
constexpr uint64_t kBlocks = 8;

struct Block : ::testing::TestWithParam<uint64_t> {};

TEST_P(Block, HoldTheirInvariants) { RunSeeds(GetParam() * kBlock + 1, kBlock, false); }

INSTANTIATE_TEST_SUITE_P(FaultSchedules, Block, ::testing::Range<uint64_t>(0, kBlocks),
                         [](const ::testing::TestParamInfo<uint64_t>& info) {
                           return "Seeds" + std::to_string(info.param * kBlock + 1) + "To" +
                                  std::to_string((info.param + 1) * kBlock);
                         });

uint64_t FromEnvironment(const char* name, uint64_t fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

TEST(FaultSchedules, FromTheEnvironment) {
  if (const uint64_t seed = FromEnvironment("VESSA_FAULT_SEED", 0)) {
    RunSeeds(seed, 1, true);
    return;
  }
  const uint64_t count = FromEnvironment("VESSA_FAULT_SEEDS", 0);
  if (count == 0) GTEST_SKIP() << "set VESSA_FAULT_SEED, or VESSA_FAULT_FIRST and VESSA_FAULT_SEEDS";
  RunSeeds(FromEnvironment("VESSA_FAULT_FIRST", 1), count, false);
}

}  // namespace
