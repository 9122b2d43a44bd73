#include "Runner.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "EnvelopePrinter.h"
#include "InboundEnvelope.h"
#include "LineInput.h"
#include "Screen.h"

namespace runner {
namespace {

constexpr auto kFrame = std::chrono::microseconds(1'000'000 / 60);
// The layer passes streamed cards to the host one second after the chat view opens.
constexpr auto kChatSettles = std::chrono::milliseconds(1200);
// How long questions wait for a conversation socket that does not connect.
constexpr auto kConnectPatience = std::chrono::seconds(10);
constexpr auto kWaitLimit = std::chrono::seconds(60);

std::string Seconds(std::chrono::steady_clock::duration d) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", std::chrono::duration<double>(d).count());
  return text;
}

}  // namespace

Runner::Runner(const RunnerOptions& options, HostApp::Services services, std::vector<std::string> serviceNotes,
               StandInHooks hooks)
    : options_(options), services_(std::move(services)), serviceNotes_(std::move(serviceNotes)),
      hooks_(std::move(hooks)), startedAt_(Clock::now()) {}

bool Runner::StartApp(HostApp& app, Screen& screen) {
  std::error_code ec;
  if (options_.audio == "device") {
    if (!app.Start("device")) return false;
    if (!app.DeviceUnavailable()) {
      screen.Note("vessa: sound: the sound device");
      return true;
    }
    // No device here (a server, CI, a container): the sound goes to files instead.
    app.Stop();
    std::filesystem::create_directories(options_.wavDir, ec);
    if (!app.Start("wav")) return false;
    screen.Note("vessa: sound: no sound device; WAV files in " + options_.wavDir);
    return true;
  }
  if (options_.audio == "wav") {
    std::filesystem::create_directories(options_.wavDir, ec);
    screen.Note("vessa: sound: WAV files in " + options_.wavDir);
  } else {
    screen.Note("vessa: sound: off");
  }
  return app.Start(options_.audio);
}

bool Runner::Ready(const HostApp& app, Clock::time_point now) const {
  const auto finished = app.loadingFinishedAt();
  if (!finished) return false;
  if (options_.chatVisible) {
    const auto opened = app.chatOpenedAt();
    if (!opened || now - *opened < kChatSettles) return false;
  }
  return !app.ExpectsConnection() || app.connected() || now - *finished >= kConnectPatience;
}

bool Runner::Execute(const Command& command, HostApp& app, Screen& screen, Clock::time_point now) {
  using Kind = Command::Kind;
  switch (command.kind) {
    case Kind::None:
    case Kind::Help:
    case Kind::Invalid:
      break;
    case Kind::Question: app.Ask(command.argument); break;
    case Kind::Chat: app.SetChatVisible(command.on); break;
    case Kind::Login: app.Login(command.argument); break;
    case Kind::Logout: app.Logout(); break;
    case Kind::Mute: app.SetMuted(command.on); break;
    case Kind::Background: app.SetPaused(true); break;
    case Kind::Return: app.SetPaused(false); break;
    case Kind::Offline: app.SetReachable(false); break;
    case Kind::Online: app.SetReachable(true); break;
    case Kind::Replay: {
      const int number = command.argument.empty() ? 0 : std::stoi(command.argument);
      if (!app.Replay(number)) {
        screen.Note(number ? "vessa: there is no card #" + command.argument : "vessa: no text card to replay yet");
      }
      break;
    }
    case Kind::Item:
      if (!hooks_.sendItem) {
        screen.Note("vessa: /item needs the conversation stand-in, and --ws replaced it");
      } else if (hooks_.sendItem(command.argument)) {
        screen.Note("vessa: the conversation stand-in sent one \"" + command.argument + "\" item");
      } else {
        std::string kinds;
        for (const auto& k : hooks_.itemKinds) kinds += " " + k;
        screen.Note("vessa: the stand-in knows no item \"" + command.argument + "\"; it knows:" + kinds);
      }
      break;
    case Kind::Send: app.Deliver(InboundEnvelope::Make(command.argument, command.data)); break;
    case Kind::Wait: waitUntil_ = now + kWaitLimit; break;
    case Kind::Stats: screen.Note(app.stageStats().Table()); break;
    case Kind::Quit: return false;
  }
  return true;
}

bool Runner::AfterFrame(HostApp& app, Screen& screen, const LineInput& input, Clock::time_point now) {
  if (!ready_ && Ready(app, now)) {
    ready_ = true;
    std::string note = "vessa: ready after " + Seconds(now - startedAt_) + " (loading finished after " +
                       Seconds(*app.loadingFinishedAt() - startedAt_) + ")";
    if (app.ExpectsConnection() && !app.connected()) note += "; the conversation socket is not connected";
    screen.Note(note + (interactive_ ? "; type a question, or /help" : ""));
  }
  if (waitUntil_ && (app.Idle() || now >= *waitUntil_)) {
    if (!app.Idle()) screen.Note("vessa: stopped waiting after 60 s");
    waitUntil_.reset();
    if (endAfterWait_) return false;
  }
  while (ready_ && !waitUntil_ && !queue_.empty()) {
    const Command command = std::move(queue_.front());
    queue_.pop_front();
    if (!Execute(command, app, screen, now)) return false;
  }
  if (!input.Ended()) return true;
  if (!inputEndedAt_) inputEndedAt_ = now;
  if (!ready_ && now - *inputEndedAt_ >= kWaitLimit) {
    screen.Note("vessa: the layer did not get ready; ending the run");
    exitCode_ = 1;
    return false;
  }
  if (queue_.empty() && !waitUntil_) {
    // From a pipe the run ends once the answers are in; a terminal ends at once.
    if (interactive_ || endAfterWait_) return false;
    endAfterWait_ = true;
    waitUntil_ = now + kWaitLimit;
  }
  return true;
}

bool Runner::TakeLine(const std::string& line, Screen& screen) {
  Command command = CommandLine::Parse(line);
  switch (command.kind) {
    case Command::Kind::None: return true;
    case Command::Kind::Quit:
      // Typed, it ends the run at once; in a script, after the lines before it.
      if (interactive_ || queue_.empty()) return false;
      queue_.push_back(std::move(command));
      return true;
    case Command::Kind::Help: screen.Note(CommandLine::Help()); return true;
    case Command::Kind::Invalid: screen.Note("vessa: " + command.argument); return true;
    default:
      if (!ready_ && queue_.empty() && interactive_) screen.Note("vessa: (held until the layer is ready)");
      queue_.push_back(std::move(command));
      return true;
  }
}

void Runner::ReportStages(const HostApp& app, Screen& screen) const {
  const StageStats& stats = app.stageStats();
  if (!stats.empty()) screen.Note(stats.Table());
  if (options_.traceFile.empty()) return;
  if (std::FILE* file = std::fopen(options_.traceFile.c_str(), "w")) {
    const std::string json = stats.TraceJson();
    std::fwrite(json.data(), 1, json.size(), file);
    std::fclose(file);
    screen.Note("vessa: stage trace written to " + options_.traceFile);
  } else {
    screen.Note("vessa: cannot write the stage trace to " + options_.traceFile);
  }
}

int Runner::Run(const std::atomic<int>& stop) {
  std::error_code ec;
  std::filesystem::create_directories(options_.dataDir, ec);
  if (ec) {
    std::fprintf(stderr, "vessa: cannot create the data folder %s: %s\n", options_.dataDir.c_str(), ec.message().c_str());
    return 1;
  }
  const bool terminalOut = isatty(STDOUT_FILENO) != 0;
  interactive_ = terminalOut && isatty(STDIN_FILENO) != 0;
  LineInput input(interactive_, "vessa> ", (std::filesystem::path(options_.dataDir) / "history").string());
  Screen screen(terminalOut, options_.raw, &input);
  EnvelopePrinter printer(options_.raw ? EnvelopePrinter::Mode::Raw
                          : terminalOut ? EnvelopePrinter::Mode::Live
                                        : EnvelopePrinter::Mode::Final);

  for (const auto& note : serviceNotes_) screen.Note("vessa: " + note);
  screen.Note("vessa: data folder " + options_.dataDir + "; layer log in " +
              (std::filesystem::path(options_.dataDir) / "vessa.log").string() + (options_.log ? " and on stderr" : ""));
  HostApp app(options_, services_, printer, screen);
  if (!StartApp(app, screen)) {
    screen.Note("vessa: the runtime could not be created (see the layer log)");
    return 1;
  }

  auto nextFrame = Clock::now();
  bool running = true;
  while (running) {
    if (const int signal = stop.load()) {
      exitCode_ = 128 + signal;
      break;
    }
    if (Clock::now() >= nextFrame) {
      app.Frame();
      const auto now = Clock::now();
      nextFrame += kFrame;
      if (nextFrame <= now) nextFrame = now + kFrame;  // fell behind: no burst of frames to catch up
      if (!AfterFrame(app, screen, input, now)) break;
    }
    const auto timeout =
        std::chrono::ceil<std::chrono::milliseconds>(std::max(nextFrame - Clock::now(), Clock::duration::zero()));
    for (const auto& line : input.Poll(timeout)) {
      if (interactive_) screen.LineEntered();
      if (running) running = TakeLine(line, screen);
    }
  }
  screen.Show(printer.Flush(), std::nullopt);
  app.Stop();
  ReportStages(app, screen);
  return exitCode_;
}

}  // namespace runner
