// The main scene for the fuzz targets that drive the product: built once per process on a manual
// clock, then brought back to its starting state before every input, so that what an input does
// depends on that input alone and a finding replays from its file. Building an engine, its stores
// and the scene costs many times more than handling one input, so it is done once.
//
// Between inputs the scene is reset, not rebuilt: the values an input can change are remembered
// once and written back, the speech queue is stopped, and whatever the input added to the scene
// (countdown nodes, timers, tasks, posted work, log secrets) is removed.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Handle.h"
#include "platform/Node.h"
#include "speech/ChatSoundState.h"
#include "support/TestEngine.h"

namespace fuzz {

class FuzzScene {
 public:
  // The token of the logged-in user when a scene starts logged in.
  static constexpr const char* kToken = "fuzz-token-5b1e";

  struct Options {
    bool loggedIn = false;  // a user token set, as after the host's start-up data
    bool chat = false;      // chat mode, stream cards allowed
    // Where the envelopes to the host go; by default nowhere.
    std::function<void(const std::string&)> toHost;
    // The overlay screens on a node of their own (the main scene has none yet).
    bool screens = false;
  };

  explicit FuzzScene(Options options);
  FuzzScene(const FuzzScene&) = delete;
  FuzzScene& operator=(const FuzzScene&) = delete;

  test::TestEngine& t() { return *t_; }

  // True for the inputs that run with the log on: one in eight, chosen by the input's size so that
  // the choice replays with the input. Building and redacting the lines of an input costs more
  // than the rest of its handling, and most inputs reach no line that the others do not.
  static bool LogFor(size_t size) { return size % 8 == 0; }

  // From now on every envelope to the host is also appended to `out`, one a line (nullptr: no
  // longer). The replay driver compares them to see that an input does the same after any other.
  static void Transcribe(std::string* out) { transcript_ = out; }

  // Before an input: the starting state, with the log on or off.
  void Begin(bool log);
  // After an input: a frame runs what the input posted, then the clock jumps 30 s, so that the
  // countdowns it started (the longest is 30 s) end within this input.
  void End();

 private:
  // Remembers the value now; Begin writes it back.
  template <class T>
  void Keep(T& value) {
    restores_.push_back([&value, saved = value] { value = saved; });
  }
  void Build();
  void KeepState();
  void KeepScreens();
  // False when a node of the starting scene is gone: the scene is then built again.
  bool RemoveAdded();

  inline static std::string* transcript_ = nullptr;
  Options options_;
  std::unique_ptr<test::TestEngine> t_;
  std::vector<std::function<void()>> restores_;
  std::vector<engine::Handle<engine::Node>> roots_;
  size_t tasks_ = 0;
  size_t timers_ = 0;
  WebTTS::ChatSoundState chatSound_{};
  bool playerMute_ = false;
  std::string baseUrl_;
};

}  // namespace fuzz
