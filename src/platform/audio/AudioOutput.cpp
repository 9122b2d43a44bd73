#include "platform/audio/AudioOutput.h"

#include "platform/Log.h"
#include "platform/ResetList.h"
#include "platform/audio/DeviceAudioOutput.h"
#include "platform/audio/SilentAudioOutput.h"
#include "platform/audio/WavAudioOutput.h"

namespace engine {
namespace {

Resettable<std::shared_ptr<AudioOutput>>& CurrentOutput() {
  static Resettable<std::shared_ptr<AudioOutput>> current;
  return current;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<AudioOutputKind> AudioOutput::ParseKind(std::string_view text) {
  if (text.empty() || EqualsIgnoringCase(text, "silent")) return AudioOutputKind::Silent;
  if (EqualsIgnoringCase(text, "wav")) return AudioOutputKind::Wav;
  if (EqualsIgnoringCase(text, "device")) return AudioOutputKind::Device;
  return std::nullopt;
}

std::string_view AudioOutput::KindName(AudioOutputKind kind) {
  switch (kind) {
    case AudioOutputKind::Silent: return "silent";
    case AudioOutputKind::Wav: return "wav";
    case AudioOutputKind::Device: return "device";
  }
  return "silent";
}

std::shared_ptr<AudioOutput> AudioOutput::Create(AudioOutputKind kind, const std::string& folder) {
  switch (kind) {
    case AudioOutputKind::Silent: break;
    case AudioOutputKind::Wav:
      if (!folder.empty()) return std::make_shared<WavAudioOutput>(folder);
      Log::Error("Audio output \"wav\" needs a folder; using the silent output");
      break;
    case AudioOutputKind::Device: {
      std::string reason;
      if (auto device = DeviceAudioOutput::Open(&reason)) return device;
      Log::Warning("Audio output \"device\" is not available (" + reason + "); using the silent output");
      break;
    }
  }
  return std::make_shared<SilentAudioOutput>();
}

std::shared_ptr<AudioOutput> AudioOutput::Create(std::string_view kind, const std::string& folder) {
  const auto parsed = ParseKind(kind);
  if (!parsed) {
    Log::Error("Unknown audio output \"" + std::string(kind) + "\"; using the silent output");
    return std::make_shared<SilentAudioOutput>();
  }
  return Create(*parsed, folder);
}

std::shared_ptr<AudioOutput> AudioOutput::Current() {
  auto& current = CurrentOutput().get();
  if (!current) current = std::make_shared<SilentAudioOutput>();
  return current;
}

void AudioOutput::SetCurrent(std::shared_ptr<AudioOutput> output) { CurrentOutput() = std::move(output); }

}  // namespace engine
