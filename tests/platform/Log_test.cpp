// The log: lines to the sink with their level marks, the off switch, and redaction of secrets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Log.h"
#include "platform/ResetList.h"
#include "support/LogCapture.h"
#include "support/RowName.h"

namespace {

using engine::Log;
using engine::LogLevel;

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::ResetList::RunAll(); }
  void TearDown() override { engine::ResetList::RunAll(); }
};

struct LevelCase {
  const char* name;
  LogLevel level;
  const char* text;
  const char* line;
};

class LogLevelTable : public LogTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LogLevelTable, SinkGetsTheLineWithItsLevelMark) {
  const auto& c = GetParam();
  std::vector<std::pair<LogLevel, std::string>> got;
  Log::SetSink([&](LogLevel level, const std::string& line) { got.emplace_back(level, line); });
  Log::Write(c.level, c.text);
  Log::SetSink({});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, c.level);
  EXPECT_EQ(got[0].second, c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, LogLevelTable,
    ::testing::Values(LevelCase{"Info", LogLevel::Info, "接收Native消息{\"a\":1}", "接收Native消息{\"a\":1}"},
                      LevelCase{"Warning", LogLevel::Warning, "slow", "[warning] slow"},
                      LevelCase{"Error", LogLevel::Error, "failed", "[error] failed"},
                      LevelCase{"EmptyInfo", LogLevel::Info, "", ""},
                      LevelCase{"EmptyError", LogLevel::Error, "", "[error] "}),
    test::RowName());

TEST_F(LogTest, ShorthandsMarkTheirLevel) {
  test::LogCapture log;
  Log::Info("i");
  Log::Warning("w");
  Log::Error("e");
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"i", "[warning] w", "[error] e"}));
}

TEST_F(LogTest, SwitchedOffLogWritesNothingUntilSwitchedOnOrANewRuntime) {
  test::LogCapture log;
  Log::Info("before");
  Log::SetEnabled(false);
  EXPECT_FALSE(Log::Enabled());
  Log::Info("hidden");
  Log::Warning("hidden");
  Log::Error("hidden");
  Log::SetEnabled(true);
  Log::Info("again");
  Log::SetEnabled(false);
  engine::ResetList::RunAll();
  Log::Info("new runtime");
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"before", "again", "new runtime"}));
}

// Redaction: the secrets registered, a text, and the line that leaves the log.
struct RedactCase {
  const char* name;
  std::vector<std::string> secrets;
  std::string text;
  std::string expected;
};

class RedactTable : public LogTest, public ::testing::WithParamInterface<RedactCase> {};

TEST_P(RedactTable, SecretsNeverReachALine) {
  const auto& c = GetParam();
  for (const auto& s : c.secrets) Log::AddSecret(s);
  test::LogCapture log;
  Log::Warning(c.text);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0], "[warning] " + c.expected);
  EXPECT_EQ(Log::Redact(c.text), c.expected);
  for (const auto& s : c.secrets) {
    if (!s.empty()) {
      EXPECT_EQ(log.lines()[0].find(s), std::string::npos) << s;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Secrets, RedactTable,
    ::testing::Values(
        RedactCase{"NoSecrets", {}, "token=abc", "token=abc"},
        RedactCase{"One", {"abc123"}, "token=abc123", "token=***"},
        RedactCase{"Repeated", {"abc123"}, "abc123/abc123?x=abc123", "***/***?x=***"},
        RedactCase{"Two", {"tok", "sec"}, "a tok b sec c", "a *** b *** c"},
        RedactCase{"Adjacent", {"ab", "cd"}, "abcd", "******"},
        RedactCase{"OverlappingOccurrences", {"aa"}, "aaa", "***"},
        RedactCase{"ShortInsideLongShortFirst", {"abc", "xxabcyy"}, "k=xxabcyy", "k=***"},
        RedactCase{"ShortInsideLongLongFirst", {"xxabcyy", "abc"}, "k=xxabcyy abc", "k=*** ***"},
        RedactCase{"OverlappingSecrets", {"hello", "lowo"}, "hellowork", "***rk"},
        RedactCase{"EmptySecretIgnored", {""}, "plain", "plain"},
        RedactCase{"Unicode", {"密钥"}, "用户密钥=1", "用户***=1"},
        RedactCase{"NotPresent", {"zzz"}, "plain", "plain"}),
    test::RowName());

// The bound on a line: its text (after redaction) is cut at kMaxPayloadBytes, never inside a
// character, and the count of what was left out follows. The level mark does not count.
struct BoundCase {
  const char* name;
  std::vector<std::string> secrets;
  std::string (*text)();
  std::string (*expected)();
};

constexpr size_t kBound = Log::kMaxPayloadBytes;
std::string Run(size_t n, char c) { return std::string(n, c); }

class LogBoundTable : public LogTest, public ::testing::WithParamInterface<BoundCase> {};

TEST_P(LogBoundTable, ALineCarriesAtMostTheBoundThenTheCountLeftOut) {
  const auto& c = GetParam();
  for (const auto& s : c.secrets) Log::AddSecret(s);
  test::LogCapture log;
  Log::Warning(c.text());
  ASSERT_EQ(log.lines().size(), 1u);
  const std::string& line = log.lines()[0];
  EXPECT_TRUE(line == "[warning] " + c.expected()) << line.size() << " bytes, ends with: "
                                                  << line.substr(line.size() > 80 ? line.size() - 80 : 0);
  for (const auto& s : c.secrets) {
    // Not even the first bytes of a secret show where the cut falls.
    EXPECT_EQ(line.find(s.substr(0, 3)), std::string::npos) << s;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LogBoundTable,
    ::testing::Values(
        BoundCase{"ShortLineWhole", {}, [] { return std::string("接收Native消息{}"); },
                  [] { return std::string("接收Native消息{}"); }},
        BoundCase{"ExactlyTheBoundWhole", {}, [] { return Run(kBound, 'a'); }, [] { return Run(kBound, 'a'); }},
        BoundCase{"OneByteOver", {}, [] { return Run(kBound + 1, 'a'); },
                  [] { return Run(kBound, 'a') + "… (1 more bytes)"; }},
        BoundCase{"FortyMegabytes", {}, [] { return Run(40u << 20, 'x'); },
                  [] { return Run(kBound, 'x') + "… (" + std::to_string((40u << 20) - kBound) + " more bytes)"; }},
        BoundCase{"CharacterAcrossTheBoundIsLeftOut", {}, [] { return Run(kBound - 1, 'a') + "密钥"; },
                  [] { return Run(kBound - 1, 'a') + "… (6 more bytes)"; }},
        BoundCase{"CharacterEndingAtTheBoundIsKept", {}, [] { return Run(kBound - 3, 'a') + "密钥"; },
                  [] { return Run(kBound - 3, 'a') + "密… (3 more bytes)"; }},
        // Masked before the cut: the mask fits and the cut falls in what follows it.
        BoundCase{"SecretAcrossTheCutIsMasked", {"SECRETTOKEN"},
                  [] { return Run(kBound - 6, 'a') + "SECRETTOKEN" + Run(100, 'b'); },
                  [] { return Run(kBound - 6, 'a') + "***" + Run(3, 'b') + "… (97 more bytes)"; }},
        // A mask that does not fit whole is left out whole, so no part of the secret shows.
        BoundCase{"SecretStartingJustBeforeTheCutLeavesNoFragment", {"SECRETTOKEN"},
                  [] { return Run(kBound - 1, 'a') + "SECRETTOKEN" + "b"; },
                  [] { return Run(kBound - 1, 'a') + "… (4 more bytes)"; }},
        // What is left out is counted as it would have been written, secrets masked.
        BoundCase{"SecretsBeyondTheCutCountMasked", {"SECRETTOKEN"},
                  [] { return Run(5000, 'a') + "SECRETTOKEN"; },
                  [] { return Run(kBound, 'a') + "… (907 more bytes)"; }},
        BoundCase{"BytesThatAreNotUtf8CutNearTheBound", {}, [] { return Run(5000, '\x80'); },
                  [] { return Run(kBound - 3, '\x80') + "… (907 more bytes)"; }}),
    test::RowName());

TEST_F(LogTest, RemovedAndClearedSecretsAreNoLongerHidden) {
  Log::AddSecret("one");
  Log::AddSecret("two");
  Log::AddSecret("one");
  EXPECT_EQ(Log::Redact("one two"), "*** ***");
  Log::RemoveSecret("one");
  EXPECT_EQ(Log::Redact("one two"), "one ***");
  Log::ClearSecrets();
  EXPECT_EQ(Log::Redact("one two"), "one two");
}

TEST_F(LogTest, SinkCanBeReplacedAndRestoredToStderr) {
  std::vector<std::string> first, second;
  Log::SetSink([&](LogLevel, const std::string& line) { first.push_back(line); });
  Log::Info("1");
  Log::SetSink([&](LogLevel, const std::string& line) { second.push_back(line); });
  Log::Info("2");
  Log::SetSink({});
  testing::internal::CaptureStderr();
  Log::Error("3");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(first, std::vector<std::string>{"1"});
  EXPECT_EQ(second, std::vector<std::string>{"2"});
  EXPECT_EQ(err, "[error] 3\n");
}

TEST_F(LogTest, SinkMayLogWithoutDeadlock) {
  std::vector<std::string> lines;
  Log::SetSink([&](LogLevel level, const std::string& line) {
    lines.push_back(line);
    if (level == LogLevel::Error) Log::Info("echo " + line);
  });
  Log::Error("x");
  Log::SetSink({});
  EXPECT_EQ(lines, (std::vector<std::string>{"[error] x", "echo [error] x"}));
}

}  // namespace
