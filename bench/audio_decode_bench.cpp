// Base64 decoding of one speech clip's audio: 10 s of 16 kHz mono 16-bit PCM is 320,000 bytes,
// about 430 KB of Base64, decoded into a buffer that is reused from clip to clip. The "MB" counter
// is a rate: decoded input in megabytes (10^6) per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/crypto/Base64.h"

namespace {

std::string SpeechAudioBase64() {
  std::vector<uint8_t> pcm(320000);
  std::mt19937 random(1);
  for (auto& b : pcm) b = static_cast<uint8_t>(random());
  return engine::Base64::Encode(pcm);
}

void BM_Base64DecodeSpeechClip(benchmark::State& state) {
  const std::string text = SpeechAudioBase64();
  std::vector<uint8_t> out(*engine::Base64::DecodedSize(text));
  for (auto _ : state) {
    const auto written = engine::Base64::Decode(text, std::span(out));
    benchmark::DoNotOptimize(written);
    benchmark::DoNotOptimize(out.data());
    if (!written) state.SkipWithError("the clip did not decode");
  }
  const auto bytes = static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size());
  state.SetBytesProcessed(bytes);
  state.counters["MB"] = benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsRate);
  state.counters["input_KB"] = static_cast<double>(text.size()) / 1000;
}
BENCHMARK(BM_Base64DecodeSpeechClip);

}  // namespace
