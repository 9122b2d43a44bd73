// Record and replay through the built `vessa` program: a scripted session with the local
// stand-ins is recorded, then played back twice without any service; the replays agree byte for
// byte with each other and with what the live session showed. A damaged recording ends the replay
// with its error and exit code 2.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/RowName.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Runs the program with stdin, stdout and stderr on files; its exit code, or nullopt when it did
// not end within `limit` (it is killed then).
std::optional<int> RunVessa(const std::vector<std::string>& args, const fs::path& in, const fs::path& out,
                            const fs::path& err, std::chrono::seconds limit) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> all{VESSA_RUNNER_PATH};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    poll(nullptr, 0, 20);  // waiting for another process to end
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return std::nullopt;
}

class Replay : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vessa-replay-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    std::ofstream(dir_ / "empty.txt");
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::optional<int> ReplayOf(const fs::path& recording, const fs::path& out) {
    return RunVessa({"--replay", recording.string(), "--out", out.string()}, dir_ / "empty.txt", dir_ / "replay.stdout",
                    dir_ / "replay.stderr", std::chrono::seconds(60));
  }

  fs::path dir_;
};

TEST_F(Replay, AReplayedSessionGivesTheSameEnvelopesEachTimeAndAsTheLiveRun) {
  {
    std::ofstream script(dir_ / "script.txt");
    script << "高血压患者饮食要注意什么？\n";
  }
  const fs::path recording = dir_ / "session.jsonl";
  const auto live = RunVessa({"--raw", "--audio", "silent", "--data", (dir_ / "data").string(), "--record", recording.string()},
                             dir_ / "script.txt", dir_ / "live.txt", dir_ / "live.stderr", std::chrono::seconds(120));
  ASSERT_EQ(live, 0) << Slurp(dir_ / "live.stderr") << Slurp(dir_ / "live.txt");

  ASSERT_EQ(ReplayOf(recording, dir_ / "first.txt"), 0) << Slurp(dir_ / "replay.stderr");
  ASSERT_EQ(ReplayOf(recording, dir_ / "second.txt"), 0) << Slurp(dir_ / "replay.stderr");
  const std::string first = Slurp(dir_ / "first.txt");
  EXPECT_EQ(first, Slurp(dir_ / "second.txt"));

  // The replay is the session: the streamed answer with its related questions, spoken from
  // start to end, with the message ids the live run had.
  EXPECT_NE(first.find("血压管理的关键是"), std::string::npos) << first;
  EXPECT_NE(first.find(R"(\"messageType\":\"associate_inputs\")"), std::string::npos) << first;
  const size_t playing = first.find(R"(\"playStatus\":\"1\")");
  ASSERT_NE(playing, std::string::npos) << first;
  EXPECT_NE(first.find(R"(\"playStatus\":\"2\")", playing), std::string::npos) << first;
  std::istringstream liveText(Slurp(dir_ / "live.txt"));
  std::string envelopes, line;
  while (std::getline(liveText, line)) {
    if (line.rfind("{\"action\":", 0) == 0) envelopes += line + "\n";
  }
  EXPECT_EQ(first, envelopes);
}

struct BrokenRow {
  std::string name;
  std::string lines;  // after a good start line
  std::string message;
};

class BrokenRecording : public Replay, public ::testing::WithParamInterface<BrokenRow> {};

TEST_P(BrokenRecording, EndsTheReplayWithItsErrorAndCodeTwo) {
  const fs::path recording = dir_ / "broken.jsonl";
  {
    std::ofstream file(recording);
    file << R"({"t":0.000000,"kind":"start","version":1,"seed":"42","clock_start_utc":1798115842.000000})" "\n"
         << GetParam().lines;
  }
  EXPECT_EQ(ReplayOf(recording, dir_ / "out.txt"), 2);
  const std::string error = Slurp(dir_ / "replay.stderr");
  EXPECT_NE(error.find(recording.string() + ": " + GetParam().message), std::string::npos) << error;
  EXPECT_EQ(Slurp(dir_ / "out.txt"), "") << "nothing is replayed from a damaged recording";
}

INSTANTIATE_TEST_SUITE_P(
    Damage, BrokenRecording,
    ::testing::Values(
        BrokenRow{"bad line", "{\"t\":0.1,\"kind\":\"frame\"}\nnot json\n{\"t\":1,\"kind\":\"end\"}\n", "line 3: not a JSON object"},
        BrokenRow{"unknown kind", "{\"t\":0.1,\"kind\":\"telegram\"}\n{\"t\":1,\"kind\":\"end\"}\n", "line 2: unknown kind"},
        BrokenRow{"times going backwards", "{\"t\":0.5,\"kind\":\"frame\"}\n{\"t\":0.2,\"kind\":\"frame\"}\n{\"t\":1,\"kind\":\"end\"}\n",
                  "line 3: the time goes back"},
        BrokenRow{"truncated", "{\"t\":0.1,\"kind\":\"frame\"}\n{\"t\":0.2,\"kind\":\"conversation\",\"conn\":1,\"ty",
                  "line 3: not a JSON object"},
        BrokenRow{"no end line", "{\"t\":0.1,\"kind\":\"frame\"}\n", "line 3: the recording ends without its \"end\" line"}),
    test::RowName());

TEST_F(Replay, AMissingRecordingIsNamed) {
  EXPECT_EQ(ReplayOf(dir_ / "nowhere.jsonl", dir_ / "out.txt"), 2);
  EXPECT_NE(Slurp(dir_ / "replay.stderr").find("cannot read the recording"), std::string::npos);
}

}  // namespace
