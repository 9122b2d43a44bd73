// One run of the runner: the host app, its frame loop at 60 Hz on the real clock, the typed lines
// and what they ask for. Lines typed before the layer is ready (loading finished, chat view open,
// conversation socket connected) wait in a queue, so a script can pipe its questions in at once.
// At the end of piped input the run waits for the answers and their speech before it ends.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CommandLine.h"
#include "HostApp.h"
#include "RunnerOptions.h"

namespace runner {

class LineInput;
class Screen;

class Runner {
 public:
  // What the local stand-ins offer the commands; empty when none runs.
  struct StandInHooks {
    std::function<bool(std::string_view kind)> sendItem;
    std::vector<std::string> itemKinds;
  };

  Runner(const RunnerOptions& options, HostApp::Services services, std::vector<std::string> serviceNotes,
         StandInHooks hooks);

  // Runs until end of input, /quit or `stop`; returns the exit code.
  int Run(const std::atomic<int>& stop);

 private:
  using Clock = HostApp::Clock;

  bool StartApp(HostApp& app, Screen& screen);
  bool Ready(const HostApp& app, Clock::time_point now) const;
  // The work after each frame: readiness, waits, queued lines, the end of input. False ends the run.
  bool AfterFrame(HostApp& app, Screen& screen, const LineInput& input, Clock::time_point now);
  // One line read; false when it ends the run at once.
  bool TakeLine(const std::string& line, Screen& screen);
  // Carries out one queued line; false when it ends the run.
  bool Execute(const Command& command, HostApp& app, Screen& screen, Clock::time_point now);
  // The stage table, and the trace file when one was asked for.
  void ReportStages(const HostApp& app, Screen& screen) const;

  const RunnerOptions& options_;
  HostApp::Services services_;
  std::vector<std::string> serviceNotes_;
  StandInHooks hooks_;
  Clock::time_point startedAt_;
  std::deque<Command> queue_;
  bool interactive_ = false;  // stdin and stdout are a terminal
  bool ready_ = false;
  std::optional<Clock::time_point> waitUntil_;  // a /wait (or the end of piped input) in progress
  bool endAfterWait_ = false;                   // the input ended: the run ends after the wait
  std::optional<Clock::time_point> inputEndedAt_;
  int exitCode_ = 0;
};

}  // namespace runner
