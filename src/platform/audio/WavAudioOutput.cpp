#include "platform/audio/WavAudioOutput.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <system_error>

#include "platform/Log.h"
#include "platform/Utf8.h"

namespace engine {
namespace {

constexpr size_t kMaxNameBytes = 64;

void PutU16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void PutU32(std::string& out, uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}

int16_t ToPcm16(float sample) {
  if (!(sample == sample)) return 0;  // NaN
  const float clamped = sample < -1.0f ? -1.0f : sample > 1.0f ? 1.0f : sample;
  const long v = std::lrint(clamped * 32768.0f);
  return static_cast<int16_t>(v > 32767 ? 32767 : v);
}

std::string PathText(const std::filesystem::path& path) { return path.string(); }

}  // namespace

WavAudioOutput::WavAudioOutput(std::filesystem::path folder) : folder_(std::move(folder)) {
  std::error_code error;
  std::filesystem::create_directories(folder_, error);
  if (error) Log::Error("WAV audio output: cannot create folder " + PathText(folder_) + ": " + error.message());
}

std::string WavAudioOutput::SafeName(std::string_view name) {
  std::string out;
  size_t pos = 0;
  while (pos < name.size()) {
    const size_t start = pos;
    const char32_t c = Utf8::Next(name, pos);
    std::string piece;
    if (c < 0x80) {
      const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '.' || c == '_';
      piece = keep ? std::string(1, static_cast<char>(c)) : "_";
    } else if (c == Utf8::kReplacement && name.substr(start, pos - start) != "\xEF\xBF\xBD") {
      piece = "_";  // a malformed byte
    } else {
      piece = std::string(name.substr(start, pos - start));
    }
    if (out.size() + piece.size() > kMaxNameBytes) break;
    out += piece;
  }
  return out.empty() ? "clip" : out;
}

std::filesystem::path WavAudioOutput::NextPath(std::string_view clipName) const {
  char counter[24];
  std::snprintf(counter, sizeof counter, "%04llu_", static_cast<unsigned long long>(nextVoice_));
  return folder_ / (counter + SafeName(clipName) + ".wav");
}

std::optional<std::string> WavAudioOutput::Encode(const AudioClip& clip) {
  // The header's fields are 16 and 32 bits wide.
  const uint64_t byteRate = uint64_t(clip.frequency()) * uint64_t(clip.channels()) * 2;
  if (clip.channels() > 0xFFFF / 2 || byteRate > std::numeric_limits<uint32_t>::max() ||
      clip.samples().size() > (std::numeric_limits<uint32_t>::max() - 36) / 2) {
    return std::nullopt;
  }
  const auto samples = clip.samples();
  const uint32_t channels = static_cast<uint32_t>(clip.channels());
  const uint32_t rate = static_cast<uint32_t>(clip.frequency());
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  std::string out;
  out.reserve(44 + dataBytes);
  out += "RIFF";
  PutU32(out, 36 + dataBytes);
  out += "WAVE";
  out += "fmt ";
  PutU32(out, 16);
  PutU16(out, 1);  // integer PCM
  PutU16(out, channels);
  PutU32(out, rate);
  PutU32(out, rate * channels * 2);
  PutU16(out, channels * 2);
  PutU16(out, 16);
  out += "data";
  PutU32(out, dataBytes);
  for (const float s : samples) PutU16(out, static_cast<uint16_t>(ToPcm16(s)));
  return out;
}

AudioOutput::VoiceId WavAudioOutput::Start(std::shared_ptr<const AudioClip> clip, const VoiceSettings&) {
  const VoiceId voice = nextVoice_;
  const auto path = NextPath(clip ? clip->name() : "");
  ++nextVoice_;
  if (!clip) return voice;
  const auto bytes = Encode(*clip);
  if (!bytes) {
    Log::Error("WAV audio output: clip \"" + clip->name() + "\" does not fit a .wav file; not written");
    return voice;
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (file) file.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
  if (file) file.close();
  if (!file) {
    Log::Error("WAV audio output: cannot write " + PathText(path));
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
  return voice;
}

}  // namespace engine
