// An audio player on a node: holds a clip, plays it from the start, stops, pauses, and reports
// whether it is playing and where its playhead is. The playhead runs on the engine's real-time
// clock (time scale does not slow sound), so the clock alone decides when a clip ends: a clip of
// length L played at real time t reads as playing until the clock reaches t + L and as stopped
// from then on (unless it loops). Mute silences the output only; a muted clip runs and ends as
// an audible one. What plays is handed to the current AudioOutput as a voice.
// Main thread only.
#pragma once

#include <cstdint>

#include <memory>
#include <span>

#include "platform/Component.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioOutput.h"

namespace engine {

class AudioSource : public CloneableComponent<AudioSource> {
 public:
  AudioSource() = default;
  // A copy (Instantiate) takes the clip and the settings; it is not playing.
  AudioSource(const AudioSource& other);
  AudioSource& operator=(const AudioSource&) = delete;
  ~AudioSource() override;

  const std::shared_ptr<const AudioClip>& clip() const { return clip_; }
  // A different clip stops what is playing; the same clip changes nothing.
  void SetClip(std::shared_ptr<const AudioClip> clip);

  // Plays the clip from its start (again, if it is playing). Without a clip, or with an empty
  // one, nothing plays. A source that is not active and enabled does not play (logged).
  void Play();
  void Stop();
  // Holds the playhead; a paused source does not count as playing.
  void Pause();
  void UnPause();

  bool isPlaying() const;
  bool isPaused() const;
  // How many times a clip started playing on this source: a watcher that samples isPlaying once
  // per frame tells from it that a clip shorter than a frame started and ended in between.
  uint64_t playCount() const { return playCount_; }
  // The playhead in seconds within the clip; 0 when stopped.
  double time() const;

  bool mute() const { return mute_; }
  void SetMute(bool mute);
  float volume() const { return volume_; }
  // Clamped to 0..1; NaN is ignored.
  void SetVolume(float volume);
  bool loop() const { return loop_; }
  // Turning loop off lets the current pass run to the end of the clip.
  void SetLoop(bool loop);

  // The latest out.size() samples of one channel up to the playhead, as heard (volume applied,
  // zero while muted, paused or stopped), oldest first; what a lip-sync reads the level from.
  void GetOutputData(std::span<float> out, int channel = 0) const;

  void Update() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  enum class State { Stopped, Playing, Paused };

  double Now() const;
  // Seconds played since Play, pauses left out; runs past the clip's length until settled.
  double Elapsed() const;
  double Position() const;
  bool RanOut() const;
  // A clip that ran out becomes stopped and its voice ends.
  void Settle();
  void EndVoice();
  AudioOutput::VoiceSettings Settings() const;
  void PushSettings();

  std::shared_ptr<const AudioClip> clip_;
  float volume_ = 1;
  bool mute_ = false;
  bool loop_ = false;

  State state_ = State::Stopped;
  uint64_t playCount_ = 0;
  // The real time at which the playhead was (or would have been) at 0.
  double startedAt_ = 0;
  double pausedElapsed_ = 0;
  std::shared_ptr<AudioOutput> output_;
  AudioOutput::VoiceId voice_ = 0;
};

}  // namespace engine
