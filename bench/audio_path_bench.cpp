// The speech audio path of one 10-second clip (16 kHz mono 16-bit PCM, 320,000 bytes, sent as
// answer frames of 8 KiB of PCM each, about 430 KB of Base64 in all): from the frame texts to
// the finished clip. "MB" is a rate: megabytes (10^6) of Base64 audio per second. The log is off.
//   BM_AudioPathFramesToClip: every frame through TTSCore's frame handler; the final frame
//     makes the clip and plays it, as a screen text would.
//   BM_AudioPathParseDecodeConvert: the protocol alone (TTSProtocol::ReadAudio: the frame reader
//     with the audio decoded straight into samples), into a sample buffer reused from clip to clip.
//   BM_Base64DecodeSpeechClip: the Base64 decoding alone of the same frames' audio texts, each
//     into a byte buffer reused from frame to frame. The path's rate over this one is the share of
//     the decoding's speed the whole path keeps, comparable from machine to machine.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/Log.h"
#include "platform/audio/AudioSource.h"
#include "platform/crypto/Base64.h"
#include "speech/TTSAnswerFrame.h"
#include "speech/TTSCore.h"
#include "speech/TTSProtocol.h"
#include "support/TestEngine.h"

namespace {

constexpr size_t kPcmBytes = 320000;
constexpr size_t kFrameBytes = 8192;

struct Clip {
  std::vector<std::string> frames;
  // The audio text of each frame.
  std::vector<std::string> audio;
  size_t base64Bytes = 0;
};

const Clip& TenSecondClip() {
  static const Clip clip = [] {
    Clip c;
    std::vector<uint8_t> pcm(kPcmBytes);
    std::mt19937 random(7);
    for (auto& b : pcm) b = static_cast<uint8_t>(random());
    for (size_t offset = 0; offset < pcm.size(); offset += kFrameBytes) {
      const size_t take = std::min(kFrameBytes, pcm.size() - offset);
      const std::string audio = engine::Base64::Encode(std::span<const uint8_t>(pcm.data() + offset, take));
      c.base64Bytes += audio.size();
      c.audio.push_back(audio);
      const int status = offset + take >= pcm.size() ? 2 : 1;
      c.frames.push_back(R"({"code":0,"message":"success","sid":"tts000001","data":{"audio":")" + audio +
                         R"(","status":)" + std::to_string(status) + R"(,"ced":")" + std::to_string((offset + take) / 2) +
                         "\"}}");
    }
    return c;
  }();
  return clip;
}

void Report(benchmark::State& state, size_t bytesPerClip) {
  const auto bytes = static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytesPerClip);
  state.SetBytesProcessed(bytes);
  state.counters["MB"] = benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsRate);
  state.counters["frames"] = static_cast<double>(TenSecondClip().frames.size());
  state.counters["base64_KB"] = static_cast<double>(bytesPerClip) / 1000;
}

void BM_AudioPathFramesToClip(benchmark::State& state) {
  const Clip& clip = TenSecondClip();
  engine::Log::SetEnabled(false);
  test::TestEngine t;
  engine::Log::SetEnabled(false);
  engine::Node* node = t.engine().CreateNode("TTSCore");
  auto* core = node->AddComponent<WebTTS::TTSCore>();
  auto* player = t.engine().CreateNode("TTSAudio", node)->AddComponent<engine::AudioSource>();
  core->audioSource = player;
  t.Frame();
  for (auto _ : state) {
    WebTTS::TTSCore::IsChatText = false;
    WebTTS::TTSCore::isNotToPlay = false;
    for (const auto& frame : clip.frames) core->HandleAnswerFrame(frame);
    if (!player->clip() || player->clip()->frames() != kPcmBytes / 2) state.SkipWithError("no finished clip");
    benchmark::DoNotOptimize(player->clip().get());
  }
  Report(state, clip.base64Bytes);
}
BENCHMARK(BM_AudioPathFramesToClip);

void BM_AudioPathParseDecodeConvert(benchmark::State& state) {
  const Clip& clip = TenSecondClip();
  WebTTS::TTSProtocol protocol;
  std::vector<float> samples;
  samples.reserve(kPcmBytes / 2);
  for (auto _ : state) {
    samples.clear();
    for (const auto& frame : clip.frames) {
      bool audioOk = false;
      if (protocol.ReadAudio(frame, samples, audioOk).kind() != WebTTS::TTSAnswerFrame::Kind::Audio || !audioOk) {
        state.SkipWithError("frame not read");
        break;
      }
    }
    benchmark::DoNotOptimize(samples.data());
    if (samples.size() != kPcmBytes / 2) state.SkipWithError("wrong sample count");
  }
  Report(state, clip.base64Bytes);
}
BENCHMARK(BM_AudioPathParseDecodeConvert);

void BM_Base64DecodeSpeechClip(benchmark::State& state) {
  const Clip& clip = TenSecondClip();
  std::vector<uint8_t> pcm(kFrameBytes);
  for (auto _ : state) {
    size_t decoded = 0;
    for (const auto& audio : clip.audio) {
      const auto written = engine::Base64::Decode(audio, std::span(pcm));
      if (!written) {
        state.SkipWithError("audio not decoded");
        break;
      }
      decoded += *written;
      benchmark::DoNotOptimize(pcm.data());
    }
    if (decoded != kPcmBytes) state.SkipWithError("wrong byte count");
  }
  Report(state, clip.base64Bytes);
}
BENCHMARK(BM_Base64DecodeSpeechClip);

}  // namespace
