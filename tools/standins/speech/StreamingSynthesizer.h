// The speech stand-in's synthesis worker: one thread takes texts in order, speaks each with
// EspeakVoice and hands its audio on as 16 kHz 16-bit mono pieces while synthesis goes on (one
// piece per buffer espeak-ng makes, resampled by PcmResampler), then once more when it ends with the
// resampler's tail. A job whose listener is gone stops at its next piece. Submit, Pause and the
// accessors may be called from any thread; the callbacks run on the worker thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EspeakVoice.h"

namespace standins::speech {

class StreamingSynthesizer {
 public:
  static constexpr int kOutputRate = 16000;

  struct Job {
    std::string text;
    EspeakVoice::Prosody prosody;
    // A piece of audio and the bytes of the text reached; false: nobody listens, stop.
    std::function<bool(std::vector<int16_t> pcm, size_t textBytes)> piece;
    enum class End { Complete, Failed, Stopped };
    // Once per job, after its last piece: Complete with the rest of the audio, Failed with why, or
    // Stopped (the service stops, or nobody listened any more).
    std::function<void(End end, std::vector<int16_t> tail, size_t textBytes, std::string error)> done;
  };

  StreamingSynthesizer();
  ~StreamingSynthesizer();
  StreamingSynthesizer(const StreamingSynthesizer&) = delete;
  StreamingSynthesizer& operator=(const StreamingSynthesizer&) = delete;

  void Submit(Job job);
  // While paused, the worker halts after each piece it hands on until unpaused (or stopped), so a
  // test can see what a listener receives while synthesis is still under way.
  void Pause(bool paused);
  // A job is being synthesised (from its start until its `done` has returned).
  bool busy() const { return busy_; }
  // Jobs done since construction.
  uint64_t finished() const { return finished_; }
  // The job in progress stops at its next piece and waiting jobs are dropped (their `done` runs
  // with an error); joins the worker.
  void Stop();

 private:
  void Run();
  void Synthesise(Job& job);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool paused_ = false;
  bool stopping_ = false;
  std::atomic<bool> busy_{false};
  std::atomic<uint64_t> finished_{0};
  // Last, so it starts after everything it uses.
  std::thread worker_;
};

}  // namespace standins::speech
