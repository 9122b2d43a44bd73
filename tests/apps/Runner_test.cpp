// The runner end to end: the built `vessa` program with its local stand-ins, its input a pipe, its
// output read line by line as a script would. Real time throughout, so every wait is for a line
// to appear before a generous deadline, never a sleep.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/FakeChatCompletions.h"
#include "support/RowName.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kStartUp = std::chrono::seconds(60);
constexpr auto kAnswer = std::chrono::seconds(90);

// The program with a pipe on its stdin and one on its stdout; stderr goes to a file.
class RunnerProcess {
 public:
  RunnerProcess(const std::vector<std::string>& args, const std::filesystem::path& stderrFile,
                const std::vector<std::string>& environment = {}) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<std::string> all{VESSA_RUNNER_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables(environment);
    for (char** e = environ; *e; ++e) variables.emplace_back(*e);  // the first of a name counts
    std::vector<char*> envp;
    for (auto& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  ~RunnerProcess() {
    CloseInput();
    if (pid_ > 0 && !exitCode_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) close(output_);
  }

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  void Write(const std::string& line) {
    const std::string text = line + "\n";
    ASSERT_EQ(write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void CloseInput() {
    if (input_ >= 0) close(input_);
    input_ = -1;
  }

  // Index of the first line from `from` on that matches, reading more until the deadline.
  std::optional<size_t> WaitFor(const std::string& pattern, std::chrono::seconds limit, size_t from = 0) {
    const std::regex re(pattern);
    const auto deadline = Clock::now() + limit;
    for (size_t i = from;; ++i) {
      while (i >= lines_.size()) {
        if (!ReadMore(deadline)) return std::nullopt;
      }
      if (std::regex_search(lines_[i], re)) return i;
    }
  }
  // Reads to the end of the output and waits for the exit; nullopt when it did not exit in time.
  std::optional<int> Exit(std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    while (ReadMore(deadline)) {
    }
    while (Clock::now() < deadline) {
      int status = 0;
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return exitCode_;
      }
      poll(nullptr, 0, 20);  // the process closed its output and is about to end
    }
    return std::nullopt;
  }

  const std::vector<std::string>& lines() const { return lines_; }
  std::string Transcript() const {
    std::string all;
    for (const auto& l : lines_) all += l + "\n";
    return all;
  }

 private:
  // False at the end of the output or the deadline.
  bool ReadMore(Clock::time_point deadline) {
    while (true) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0 || output_ < 0) return false;
      pollfd fd{output_, POLLIN, 0};
      if (poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(output_, buffer, sizeof buffer);
      if (n <= 0) {
        close(output_);
        output_ = -1;
        return false;
      }
      partial_.append(buffer, static_cast<size_t>(n));
      bool any = false;
      for (size_t end; (end = partial_.find('\n')) != std::string::npos;) {
        lines_.push_back(partial_.substr(0, end));
        partial_.erase(0, end + 1);
        any = true;
      }
      if (any) return true;
    }
  }

  pid_t pid_ = -1;
  int input_ = -1, output_ = -1;
  std::string partial_;
  std::vector<std::string> lines_;
  std::optional<int> exitCode_;
};

// The peak of a 16-bit PCM WAV file's samples; nullopt when it is not one.
std::optional<int> Peak(const std::filesystem::path& file, size_t* samples) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return std::nullopt;
  size_t at = 12;
  const auto u32 = [&](size_t i) {
    return uint32_t(uint8_t(bytes[i])) | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint32_t(uint8_t(bytes[i + 2])) << 16 |
           uint32_t(uint8_t(bytes[i + 3])) << 24;
  };
  while (at + 8 <= bytes.size()) {
    const uint32_t size = u32(at + 4);
    if (bytes.compare(at, 4, "data") == 0) {
      int peak = 0;
      const size_t end = std::min(bytes.size(), at + 8 + size);
      for (size_t i = at + 8; i + 1 < end; i += 2) {
        const int v = int16_t(uint16_t(uint8_t(bytes[i])) | uint16_t(uint8_t(bytes[i + 1])) << 8);
        peak = std::max(peak, std::abs(v));
      }
      *samples = (end - at - 8) / 2;
      return peak;
    }
    at += 8 + size + (size & 1);
  }
  return std::nullopt;
}

class Runner : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vessa-runner-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    if (HasFailure() && process_) {
      std::cerr << "--- output\n" << process_->Transcript();
      std::ifstream log(dir_ / "data" / "vessa.log");
      std::string line;
      std::vector<std::string> tail;
      while (std::getline(log, line)) tail.push_back(line);
      std::cerr << "--- layer log (last 40 lines)\n";
      for (size_t i = tail.size() > 40 ? tail.size() - 40 : 0; i < tail.size(); ++i) std::cerr << tail[i] << "\n";
    }
    process_.reset();
    std::filesystem::remove_all(dir_);
  }
  RunnerProcess& Start(std::vector<std::string> args = {}, const std::vector<std::string>& environment = {}) {
    args.insert(args.end(), {"--data", (dir_ / "data").string()});
    process_.emplace(args, dir_ / "stderr.txt", environment);
    EXPECT_TRUE(process_->started());
    return *process_;
  }

  std::filesystem::path dir_;
  std::optional<RunnerProcess> process_;
};

TEST_F(Runner, AnswersAPipedQuestionWithAStreamAndSpeechThenEndsWithTheInput) {
  auto& vessa = Start({"--wav", (dir_ / "wav").string()});
  // The whole script at once, then the end of input: the run waits for the layer, sends the
  // question, and ends only when the answer is in and spoken.
  vessa.Write("高血压患者饮食要注意什么？");
  vessa.CloseInput();

  const auto asked = vessa.WaitFor(R"(^\[asked for start-up data\]$)", kStartUp);
  ASSERT_TRUE(asked);
  const auto answered = vessa.WaitFor(R"(^> native_send_init_data user vessa-demo-user \(token given\), conversation ws://127\.0\.0\.1:\d+)", kStartUp, *asked);
  ASSERT_TRUE(answered);
  const auto finished = vessa.WaitFor(R"(^\[loading finished\]$)", kStartUp, *answered);
  ASSERT_TRUE(finished);
  const auto chat = vessa.WaitFor(R"(^> on_chat_visible_changed 1$)", kStartUp, *finished);
  ASSERT_TRUE(chat);
  const auto ready = vessa.WaitFor(R"(^vessa: ready after)", kStartUp, *chat);
  ASSERT_TRUE(ready);
  EXPECT_EQ(vessa.lines()[*ready].find("not connected"), std::string::npos);
  const auto question = vessa.WaitFor(R"(^> send_msg_from_app_new 高血压患者饮食要注意什么？$)", kStartUp, *ready);
  ASSERT_TRUE(question);

  // The answer is a new card: it starts playing, gets its final text once, and ends playing.
  std::smatch m;
  std::optional<size_t> started;
  std::string number;
  for (size_t from = *question;; from = *started + 1) {
    started = vessa.WaitFor(R"(^\[play\] started #\d+$)", kAnswer, from);
    ASSERT_TRUE(started);
    number = vessa.lines()[*started].substr(vessa.lines()[*started].find('#') + 1);
    bool seenBefore = false;
    for (size_t i = 0; i < *question; ++i) seenBefore |= vessa.lines()[i].find("#" + number + "]") != std::string::npos;
    if (!seenBefore) break;
  }
  const auto text = vessa.WaitFor(R"(^\[text #)" + number + R"(\] .+[。！？]$)", kAnswer, *started);
  ASSERT_TRUE(text);
  // The related questions come as their own card, just before the stream's final piece.
  EXPECT_TRUE(std::regex_search(vessa.lines()[*text - 1], std::regex(R"(^\[associate_inputs #\d+\] \[.+？.*\]$)")))
      << vessa.lines()[*text - 1];
  const auto ended = vessa.WaitFor(R"(^\[play\] ended #)" + number + "$", kAnswer, *text);
  ASSERT_TRUE(ended);
  size_t textLines = 0;
  for (const auto& line : vessa.lines()) textLines += line.rfind("[text #" + number + "]", 0) == 0 ? 1 : 0;
  EXPECT_EQ(textLines, 1u) << "a pipe gets a stream's text once";

  EXPECT_EQ(vessa.Exit(kAnswer), 0);

  // The spoken pieces went to WAV files with speech in them.
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_ / "wav")) {
    size_t samples = 0;
    const auto peak = Peak(entry.path(), &samples);
    ASSERT_TRUE(peak) << entry.path();
    EXPECT_GT(samples, 1600u) << entry.path() << " holds less than 0.1 s";
    EXPECT_GT(*peak, 1000) << entry.path() << " is silent";
    ++files;
  }
  EXPECT_GE(files, 1u);
}

TEST_F(Runner, StatsShowsTheQuestionsStagesAndTheTraceFileHoldsThem) {
  const auto traceFile = dir_ / "stages.json";
  auto& vessa = Start({"--audio", "silent", "--trace", traceFile.string()});
  vessa.Write("睡不着怎么办？");
  vessa.Write("/wait");
  vessa.Write("/stats");
  vessa.CloseInput();

  const auto table = vessa.WaitFor(R"(^vessa: stage times of 1 questions, ms after "question received"$)", kAnswer);
  ASSERT_TRUE(table);
  for (const char* stage : {"question sent", "first answer", "first card", "speech piece", "speech request",
                            "first audio", "last audio", "playback", "layer's share"}) {
    EXPECT_TRUE(vessa.WaitFor("^" + std::string(stage) + R"( +1 +\d+\.\d\d +\d+\.\d\d$)", kAnswer, *table))
        << stage;
  }
  EXPECT_EQ(vessa.Exit(kAnswer), 0);
  // The table again at the end, and the trace file.
  EXPECT_TRUE(vessa.WaitFor(R"(^vessa: stage times of 1 questions)", kStartUp, *table + 1));
  std::ifstream in(traceFile);
  const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(json.find(R"("name":"playback")"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("ph":"X")"), std::string::npos) << json;
}

TEST_F(Runner, AnUnknownCommandGetsTheHelpHintAndQuitEndsTheRun) {
  auto& vessa = Start({"--audio", "silent"});
  ASSERT_TRUE(vessa.WaitFor(R"(^vessa: ready after)", kStartUp));
  vessa.Write("/dance");
  EXPECT_TRUE(vessa.WaitFor(R"(^vessa: unknown command /dance; /help lists the commands$)", kStartUp));
  vessa.Write("/help");
  EXPECT_TRUE(vessa.WaitFor(R"(^  /quit +ends the run$)", kStartUp));
  vessa.Write("/quit");
  // The input stays open: /quit alone ends the run.
  EXPECT_EQ(vessa.Exit(kStartUp), 0);
}

TEST_F(Runner, AnInterruptEndsTheRunAtOnce) {
  auto& vessa = Start({"--audio", "silent"});
  ASSERT_TRUE(vessa.WaitFor(R"(^vessa: ready after)", kStartUp));
  ASSERT_EQ(kill(vessa.pid(), SIGINT), 0);
  EXPECT_EQ(vessa.Exit(kStartUp), 128 + SIGINT);
}

TEST_F(Runner, WithALanguageModelTheAnswerIsTheModelsStreamedText) {
  test::FakeChatCompletions model;
  model.SetScript(test::FakeChatCompletions::Script::Stream, {"血压", "要少盐，", "多运动。"});
  auto& vessa = Start({"--audio", "silent", "--llm", model.Url(), "--llm-model", "fake-model"});
  EXPECT_TRUE(vessa.WaitFor(R"(^vessa: conversation ws://127\.0\.0\.1:\d+/\S* \(stand-in, answers from http://127\.0\.0\.1:\d+/v1/chat/completions \(fake-model\)\)$)", kStartUp));
  vessa.Write("高血压要注意什么？");
  vessa.CloseInput();
  EXPECT_TRUE(vessa.WaitFor(R"(^\[text #\d+\] 血压要少盐，多运动。$)", kAnswer));
  EXPECT_EQ(vessa.Exit(kAnswer), 0);
  ASSERT_TRUE(model.WaitForRequests(1));
  const auto request = model.requests().front();
  EXPECT_NE(request.body.find("fake-model"), std::string::npos) << request.body;
  EXPECT_NE(request.body.find("高血压要注意什么？"), std::string::npos) << request.body;
}

// The sound device when one opens, WAV files in the data folder when none does. SDL's driver
// choice stands in for a machine with and without a device.
struct SoundRow {
  std::string name;
  std::string driver;
  std::string line;  // after "vessa: sound: "
};

class RunnerSound : public Runner, public ::testing::WithParamInterface<SoundRow> {};

TEST_P(RunnerSound, SaysWhereTheSoundGoes) {
  auto& vessa = Start({}, {"SDL_AUDIODRIVER=" + GetParam().driver});
  std::string line = GetParam().line;
  if (line.empty()) line = "no sound device; WAV files in " + (dir_ / "data" / "wav").string();
  const auto found = vessa.WaitFor(R"(^vessa: sound: )", kStartUp);
  ASSERT_TRUE(found);
  EXPECT_EQ(vessa.lines()[*found], "vessa: sound: " + line);
  ASSERT_TRUE(vessa.WaitFor(R"(^\[loading finished\]$)", kStartUp));
  vessa.Write("/quit");
  EXPECT_EQ(vessa.Exit(kStartUp), 0);
}

INSTANTIATE_TEST_SUITE_P(Outputs, RunnerSound,
                         ::testing::Values(SoundRow{"device_opens", "dummy", "the sound device"},
                                           SoundRow{"no_device", "no-such-driver", ""}),
                         test::RowName());

}  // namespace
