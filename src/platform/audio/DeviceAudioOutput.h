// The output that plays voices on the sound device through SDL2 audio. The device is opened at
// 48 kHz, two channels, 32-bit float (SDL converts to whatever the hardware takes); a clip of
// another rate is resampled once, linearly, when its voice starts, so the device's callback only
// reads and adds samples. The callback mixes every voice that is not paused with its volume (mute
// adds silence but lets the voice run on), wraps looping voices and ends the others at their last
// frame. Stop ends a voice at once, unless all that is left of it is a tail shorter than two device
// buffers (see kStopTailFrames).
//
// Start, Change and Stop run on the main thread and hand their changes to the callback thread
// under one mutex, held for a slot update only. Voices live in a fixed table, so the callback never
// allocates or frees: a voice the callback ended keeps its clip until the main thread next touches
// the table. The callback never logs.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/audio/AudioOutput.h"

namespace engine {

class DeviceAudioOutput : public AudioOutput {
 public:
  static constexpr int kFrequency = 48000;
  static constexpr int kChannels = 2;
  static constexpr int kBufferFrames = 1024;
  // Voices that sound at once; a voice started beyond them is logged and not heard.
  static constexpr size_t kMaxVoices = 32;
  // A voice that does not loop and has at most this much left when it is stopped plays to its end:
  // the source's clock runs up to a device buffer ahead of the callback.
  static constexpr size_t kStopTailFrames = 2 * kBufferFrames;

  // Opens the default sound device (the SDL_AUDIODRIVER environment variable picks SDL's driver).
  // nullptr when there is none (no sound server, no driver, CI), with SDL's reason in `reason`.
  static std::shared_ptr<DeviceAudioOutput> Open(std::string* reason = nullptr);
  ~DeviceAudioOutput() override;
  DeviceAudioOutput(const DeviceAudioOutput&) = delete;
  DeviceAudioOutput& operator=(const DeviceAudioOutput&) = delete;

  AudioOutputKind kind() const override { return AudioOutputKind::Device; }
  VoiceId Start(std::shared_ptr<const AudioClip> clip, const VoiceSettings& settings) override;
  void Change(VoiceId voice, const VoiceSettings& settings) override;
  void Stop(VoiceId voice) override;

  // Whether a voice still sounds (or would, unmuted): false once it was stopped or ran to its end.
  bool IsSounding(VoiceId voice) const;
  // Frames the device has pulled since it opened. Any thread.
  uint64_t framesMixed() const { return framesMixed_.load(std::memory_order_acquire); }

  // A clip's samples at the device's rate and channel count; what Start does before the hand-over.
  static std::vector<float> Convert(const AudioClip& clip);

 private:
  struct Voice {
    VoiceId id = 0;  // 0: a free slot
    std::shared_ptr<const AudioClip> clip;
    std::vector<float> samples;  // interleaved, kChannels per frame, at kFrequency
    size_t position = 0;         // the next frame to mix
    VoiceSettings settings;
    bool ended = false;  // ran to its end in the callback; the slot is freed on the main thread
  };

  explicit DeviceAudioOutput(uint32_t device);
  static void Callback(void* self, uint8_t* stream, int bytes);
  void Mix(std::span<float> out);
  // Frees the slots of ended voices; the caller holds the lock and releases `released` after it.
  void Reap(std::vector<Voice>& released);
  Voice* Find(VoiceId voice);
  const Voice* Find(VoiceId voice) const;

  uint32_t device_;
  mutable std::mutex mutex_;
  std::array<Voice, kMaxVoices> voices_;
  std::atomic<uint64_t> framesMixed_{0};
  VoiceId nextVoice_ = 1;
};

}  // namespace engine
