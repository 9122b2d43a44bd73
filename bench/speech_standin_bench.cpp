// The speech stand-in as the layer meets it: one connection per sentence (signed handshake, the
// request frame, audio frames until the last). Figures: time from connecting to the first audio
// frame, to the last frame, and the real-time factor (time to the last frame over the audio's
// length).
#include <benchmark/benchmark.h>

#include <boost/beast/core/detail/base64.hpp>

#include <chrono>
#include <string>

#include "SpeechService.h"
#include "speech/TTSProtocol.h"
#include "standins/SpeechTestClient.h"

namespace {

constexpr const char* kAppId = "5f3a9c01";
constexpr const char* kKey = "0a1b2c3d4e5f60718293a4b5c6d7e8f9";
constexpr const char* kSecret = "Zm9vYmFyK2Jhei9xdXV4PXNlY3JldDEy";

const char* const kSentences[] = {
    "你好，欢迎回来。",
    "今天的天气很好，适合出门散步，记得多喝水。",
    "明天上午九点有一个体检预约，请不要忘记带上身份证，体检前八小时不要吃东西。",
};

void SpeakSentence(benchmark::State& state) {
  const std::string text = kSentences[state.range(0)];
  standins::SpeechService::Options options;
  options.appId = kAppId;
  options.apiKey = kKey;
  options.apiSecret = kSecret;
  standins::SpeechService service(options);
  using Clock = std::chrono::steady_clock;
  double firstTotal = 0, lastTotal = 0, audioTotal = 0;
  for (auto _ : state) {
    std::string error;
    const auto signing = WebTTS::TTSProtocol::Sign(service.Url(), kKey, kSecret, std::chrono::system_clock::now(), error);
    const auto start = Clock::now();
    standins::test::SpeechTestClient client(service.port());
    if (client.Handshake(signing->url.substr(signing->url.find("/v2/"))) != 101) {
      state.SkipWithError("handshake refused");
      break;
    }
    client.Send(WebTTS::TTSProtocol::RequestFrame(kAppId, "x4_panting", text));
    bool first = true;
    size_t audioBytes = 0;
    while (true) {
      const boost::json::object frame = client.ReadJson();
      if (!frame.contains("data")) {
        state.SkipWithError("no audio frame");
        return;
      }
      const auto& audio = frame.at("data").at("audio").as_string();
      audioBytes += boost::beast::detail::base64::decoded_size(audio.size());
      if (first) {
        firstTotal += std::chrono::duration<double>(Clock::now() - start).count();
        first = false;
      }
      if (frame.at("data").at("status") == 2) break;
    }
    lastTotal += std::chrono::duration<double>(Clock::now() - start).count();
    audioTotal += audioBytes / 2.0 / 16000.0;
    client.Close();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["first_audio_ms"] = firstTotal / n * 1000;
  state.counters["last_frame_ms"] = lastTotal / n * 1000;
  state.counters["audio_s"] = audioTotal / n;
  state.counters["rtf"] = audioTotal > 0 ? lastTotal / audioTotal : 0;
}
BENCHMARK(SpeakSentence)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
