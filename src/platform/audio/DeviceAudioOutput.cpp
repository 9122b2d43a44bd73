#include "platform/audio/DeviceAudioOutput.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/Log.h"

namespace engine {
namespace {

// One output channel's sample of a clip frame: a mono clip feeds every channel, a mono device
// hears the average of the clip's channels, and a channel the clip lacks stays silent.
float ChannelSample(const AudioClip& clip, size_t frame, int channel) {
  if (clip.channels() == 1) return clip.Sample(frame, 0);
  if (DeviceAudioOutput::kChannels == 1) {
    float sum = 0;
    for (int c = 0; c < clip.channels(); ++c) sum += clip.Sample(frame, c);
    return sum / static_cast<float>(clip.channels());
  }
  return clip.Sample(frame, channel);
}

}  // namespace

std::shared_ptr<DeviceAudioOutput> DeviceAudioOutput::Open(std::string* reason) {
  const auto fail = [reason](std::string why) {
    if (reason) *reason = std::move(why);
    return nullptr;
  };
  // Ctrl-C and SIGTERM stay the host's to handle.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return fail(SDL_GetError());
  // The output exists before the device, so the callback's user data is valid from its first call;
  // the device starts paused and is unpaused once it is stored.
  SDL_AudioSpec want{};
  want.freq = kFrequency;
  want.format = AUDIO_F32SYS;
  want.channels = kChannels;
  want.samples = kBufferFrames;
  want.callback = &DeviceAudioOutput::Callback;
  std::shared_ptr<DeviceAudioOutput> output(new DeviceAudioOutput(0));
  want.userdata = output.get();
  SDL_AudioSpec have{};
  // No "allow changes" flags: SDL converts to the hardware's format, so the callback always gets
  // the format asked for.
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    std::string why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return fail(why.empty() ? "no audio device could be opened" : why);
  }
  output->device_ = device;
  SDL_PauseAudioDevice(device, 0);
  return output;
}

DeviceAudioOutput::DeviceAudioOutput(uint32_t device) : device_(device) {}

DeviceAudioOutput::~DeviceAudioOutput() {
  if (device_ == 0) return;
  // Closing waits for a callback in progress and stops the device's thread.
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::vector<float> DeviceAudioOutput::Convert(const AudioClip& clip) {
  const size_t frames = clip.frames();
  if (frames == 0) return {};
  const double step = static_cast<double>(clip.frequency()) / kFrequency;
  const auto outFrames = static_cast<size_t>(std::llround(static_cast<double>(frames) / step));
  std::vector<float> out(std::max<size_t>(outFrames, 1) * kChannels);
  for (size_t j = 0; j * kChannels < out.size(); ++j) {
    const double at = static_cast<double>(j) * step;
    const size_t i = std::min(static_cast<size_t>(at), frames - 1);
    const size_t next = std::min(i + 1, frames - 1);
    const auto f = static_cast<float>(at - static_cast<double>(i));
    for (int c = 0; c < kChannels; ++c) {
      const float a = ChannelSample(clip, i, c);
      const float b = ChannelSample(clip, next, c);
      out[j * kChannels + static_cast<size_t>(c)] = a + (b - a) * f;
    }
  }
  return out;
}

AudioOutput::VoiceId DeviceAudioOutput::Start(std::shared_ptr<const AudioClip> clip, const VoiceSettings& settings) {
  const VoiceId id = nextVoice_++;
  if (!clip || clip->frames() == 0) return id;
  std::vector<float> samples = Convert(*clip);
  std::vector<Voice> released;
  bool placed = false;
  {
    std::lock_guard lock(mutex_);
    Reap(released);
    for (auto& slot : voices_) {
      if (slot.id != 0) continue;
      slot.id = id;
      slot.clip = std::move(clip);
      slot.samples.swap(samples);
      slot.position = 0;
      slot.settings = settings;
      slot.ended = false;
      placed = true;
      break;
    }
  }
  if (!placed) {
    Log::Warning("Device audio output: " + std::to_string(kMaxVoices) + " voices sound already; clip \"" +
                 (clip ? clip->name() : std::string()) + "\" is not heard");
  }
  return id;
}

void DeviceAudioOutput::Change(VoiceId voice, const VoiceSettings& settings) {
  std::vector<Voice> released;
  std::lock_guard lock(mutex_);
  Reap(released);
  if (Voice* slot = Find(voice)) slot->settings = settings;
}

void DeviceAudioOutput::Stop(VoiceId voice) {
  std::vector<Voice> released;
  {
    std::lock_guard lock(mutex_);
    if (Voice* slot = Find(voice)) {
      const size_t remaining = slot->samples.size() / kChannels - std::min(slot->position, slot->samples.size() / kChannels);
      // The source's clock ends a clip while its last frames may still wait for the device's next
      // callback; such a tail plays out instead of being cut.
      if (slot->settings.loop || slot->settings.paused || remaining > kStopTailFrames) slot->ended = true;
    }
    Reap(released);
  }
}

bool DeviceAudioOutput::IsSounding(VoiceId voice) const {
  std::lock_guard lock(mutex_);
  const Voice* slot = Find(voice);
  return slot && !slot->ended;
}

void DeviceAudioOutput::Reap(std::vector<Voice>& released) {
  for (auto& slot : voices_) {
    if (slot.id == 0 || !slot.ended) continue;
    released.push_back(std::move(slot));
    slot = Voice{};
  }
}

DeviceAudioOutput::Voice* DeviceAudioOutput::Find(VoiceId voice) {
  if (voice == 0) return nullptr;
  for (auto& slot : voices_) {
    if (slot.id == voice) return &slot;
  }
  return nullptr;
}

const DeviceAudioOutput::Voice* DeviceAudioOutput::Find(VoiceId voice) const {
  return const_cast<DeviceAudioOutput*>(this)->Find(voice);
}

void DeviceAudioOutput::Callback(void* self, uint8_t* stream, int bytes) {
  auto* output = static_cast<DeviceAudioOutput*>(self);
  const size_t count = static_cast<size_t>(bytes) / sizeof(float);
  // SDL hands a byte buffer aligned for the format it was opened with.
  output->Mix(std::span<float>(reinterpret_cast<float*>(stream), count));
}

void DeviceAudioOutput::Mix(std::span<float> out) {
  std::fill(out.begin(), out.end(), 0.0f);
  const size_t frames = out.size() / kChannels;
  {
    std::lock_guard lock(mutex_);
    for (auto& voice : voices_) {
      if (voice.id == 0 || voice.ended || voice.settings.paused) continue;
      const size_t length = voice.samples.size() / kChannels;
      const float gain = voice.settings.mute ? 0.0f : voice.settings.volume;
      for (size_t frame = 0; frame < frames; ++frame) {
        if (voice.position >= length) {
          if (!voice.settings.loop) {
            voice.ended = true;
            break;
          }
          voice.position = 0;
        }
        const float* in = voice.samples.data() + voice.position * kChannels;
        for (size_t c = 0; c < kChannels; ++c) out[frame * kChannels + c] += in[c] * gain;
        ++voice.position;
      }
      // A voice whose last frame fell on the buffer's end is over too.
      if (voice.position >= length && !voice.settings.loop) voice.ended = true;
    }
  }
  for (float& sample : out) sample = std::clamp(sample, -1.0f, 1.0f);
  framesMixed_.fetch_add(frames, std::memory_order_release);
}

}  // namespace engine
