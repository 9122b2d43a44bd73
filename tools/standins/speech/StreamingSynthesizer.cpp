#include "StreamingSynthesizer.h"

#include <memory>

#include "PcmResampler.h"

namespace standins::speech {

StreamingSynthesizer::StreamingSynthesizer() : worker_([this] { Run(); }) {}

StreamingSynthesizer::~StreamingSynthesizer() { Stop(); }

void StreamingSynthesizer::Submit(Job job) {
  {
    std::lock_guard lock(mutex_);
    if (!stopping_) {
      jobs_.push_back(std::move(job));
      wake_.notify_all();
      return;
    }
  }
  if (job.done) job.done(Job::End::Stopped, {}, 0, "the service is stopping");
}

void StreamingSynthesizer::Pause(bool paused) {
  std::lock_guard lock(mutex_);
  paused_ = paused;
  wake_.notify_all();
}

void StreamingSynthesizer::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
  }
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

void StreamingSynthesizer::Run() {
  while (true) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) break;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      busy_ = true;
    }
    Synthesise(job);
    busy_ = false;
    ++finished_;
  }
  std::deque<Job> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(jobs_);
  }
  for (Job& job : dropped) {
    if (job.done) job.done(Job::End::Stopped, {}, 0, "the service is stopping");
  }
}

void StreamingSynthesizer::Synthesise(Job& job) {
  std::unique_ptr<PcmResampler> resampler;
  std::string error;
  size_t reached = 0;
  bool listening = true;
  const EspeakVoice::Sink sink = [&](std::span<const int16_t> samples, size_t textBytes) {
    reached = textBytes;
    std::vector<int16_t> pcm;
    resampler->Push(samples, pcm);
    if (!pcm.empty()) {
      listening = job.piece(std::move(pcm), textBytes);
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !paused_; });
    }
    std::lock_guard lock(mutex_);
    return listening && !stopping_;
  };
  int sampleRate = 0;
  // The resampler is made once the voice's rate is known, at the first buffer.
  const EspeakVoice::Sink first = [&](std::span<const int16_t> samples, size_t textBytes) {
    if (!resampler) {
      resampler = std::make_unique<PcmResampler>(sampleRate, kOutputRate);
      if (!resampler->ok()) {
        error = resampler->error();
        return false;
      }
    }
    return sink(samples, textBytes);
  };
  const bool spoken = EspeakVoice::Speak(job.text, job.prosody, first, sampleRate, error);
  bool stopped = !listening;
  {
    std::lock_guard lock(mutex_);
    stopped = stopped || stopping_;
  }
  Job::End end = Job::End::Complete;
  std::vector<int16_t> tail;
  if (stopped) {
    end = Job::End::Stopped;
  } else if (!spoken || !error.empty() || !resampler) {
    end = Job::End::Failed;
    if (error.empty()) error = "espeak-ng gave no audio for the text";
  } else {
    resampler->Finish(tail);
    reached = job.text.size();
  }
  if (job.done) job.done(end, std::move(tail), reached, error);
}

}  // namespace standins::speech
