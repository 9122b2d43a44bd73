#include "platform/audio/AudioSource.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Node.h"

namespace engine {

AudioSource::AudioSource(const AudioSource& other)
    : CloneableComponent(other), clip_(other.clip_), volume_(other.volume_), mute_(other.mute_), loop_(other.loop_) {}

AudioSource::~AudioSource() { EndVoice(); }

void AudioSource::SetClip(std::shared_ptr<const AudioClip> clip) {
  if (clip == clip_) return;
  Stop();
  clip_ = std::move(clip);
}

void AudioSource::Play() {
  if (!IsActiveAndEnabled()) {
    Log::Warning("AudioSource" + (node() ? " on \"" + node()->name() + "\"" : std::string()) +
                 " cannot play while it is not active and enabled");
    return;
  }
  Stop();
  if (!clip_ || clip_->frames() == 0) return;
  state_ = State::Playing;
  ++playCount_;
  startedAt_ = Now();
  output_ = AudioOutput::Current();
  voice_ = output_->Start(clip_, Settings());
}

void AudioSource::Stop() {
  EndVoice();
  state_ = State::Stopped;
}

void AudioSource::Pause() {
  Settle();
  if (state_ != State::Playing) return;
  pausedElapsed_ = Elapsed();
  state_ = State::Paused;
  PushSettings();
}

void AudioSource::UnPause() {
  if (state_ != State::Paused) return;
  startedAt_ = Now() - pausedElapsed_;
  state_ = State::Playing;
  PushSettings();
}

bool AudioSource::isPlaying() const { return state_ == State::Playing && !RanOut(); }

bool AudioSource::isPaused() const { return state_ == State::Paused; }

double AudioSource::time() const {
  if (state_ == State::Stopped || RanOut()) return 0;
  return Position();
}

void AudioSource::SetMute(bool mute) {
  if (mute == mute_) return;
  mute_ = mute;
  PushSettings();
}

void AudioSource::SetVolume(float volume) {
  if (std::isnan(volume)) return;
  volume = volume < 0 ? 0 : volume > 1 ? 1 : volume;
  if (volume == volume_) return;
  volume_ = volume;
  PushSettings();
}

void AudioSource::SetLoop(bool loop) {
  if (loop == loop_) return;
  Settle();
  if (!loop && state_ != State::Stopped) {
    // Keep the playhead where it is within the current pass.
    const double position = Position();
    if (state_ == State::Playing) startedAt_ = Now() - position;
    pausedElapsed_ = position;
  }
  loop_ = loop;
  PushSettings();
}

void AudioSource::GetOutputData(std::span<float> out, int channel) const {
  std::fill(out.begin(), out.end(), 0.0f);
  if (!isPlaying() || mute_ || !clip_ || out.empty()) return;
  const size_t frames = clip_->frames();
  const double elapsed = Elapsed();
  const auto end = static_cast<long long>(std::min(std::floor(Position() * clip_->frequency()), double(frames)));
  // Before the playhead of a looping clip that has wrapped lies the end of the previous pass.
  const bool wraps = loop_ && elapsed >= clip_->length();
  const auto count = static_cast<long long>(out.size());
  for (long long i = 0; i < count; ++i) {
    long long frame = end - count + i;
    if (frame < 0) {
      if (!wraps) continue;
      frame = (frame % static_cast<long long>(frames) + static_cast<long long>(frames)) % static_cast<long long>(frames);
    }
    out[static_cast<size_t>(i)] = clip_->Sample(static_cast<size_t>(frame), channel) * volume_;
  }
}

void AudioSource::Update() { Settle(); }

void AudioSource::OnDisable() { Stop(); }

void AudioSource::OnDestroy() { Stop(); }

double AudioSource::Now() const { return engine().clock().realtimeSinceStartup(); }

double AudioSource::Elapsed() const {
  switch (state_) {
    case State::Playing: return Now() - startedAt_;
    case State::Paused: return pausedElapsed_;
    case State::Stopped: break;
  }
  return 0;
}

double AudioSource::Position() const {
  const double elapsed = Elapsed();
  if (!clip_) return 0;
  return loop_ ? std::fmod(elapsed, clip_->length()) : std::min(elapsed, clip_->length());
}

bool AudioSource::RanOut() const {
  return state_ == State::Playing && !loop_ && clip_ && Elapsed() >= clip_->length();
}

void AudioSource::Settle() {
  if (RanOut()) Stop();
}

void AudioSource::EndVoice() {
  if (output_ && voice_ != 0) output_->Stop(voice_);
  output_.reset();
  voice_ = 0;
}

AudioOutput::VoiceSettings AudioSource::Settings() const {
  return {volume_, mute_, loop_, state_ == State::Paused};
}

void AudioSource::PushSettings() {
  if (output_ && voice_ != 0) output_->Change(voice_, Settings());
}

}  // namespace engine
