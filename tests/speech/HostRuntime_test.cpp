// The speech queue inside a runtime made through the C API, in this process: the host's sound
// setting whatever its timing, and the audio output the runtime's configuration chooses.
#include <gtest/gtest.h>

#include <ostream>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "platform/audio/AudioSource.h"
#include "speech/TTSCore.h"
#include "support/LoopbackSpeechService.h"
#include "support/PlayStatuses.h"
#include "support/PumpUntil.h"
#include "vessa/host.h"

namespace {

using WebTTS::TTSCore;

const test::LoopbackSpeechService::Account kAccount{"5f3a9c01", "0a1b2c3d4e5f60718293a4b5c6d7e8f9",
                                                    "Zm9vYmFyK2Jhei9xdXV4PXNlY3JldDEy"};

std::string Envelope(const std::string& action, const std::string& data) {
  return boost::json::serialize(boost::json::object{{"action", action}, {"data", data}});
}

// One runtime on a manual clock; what it sends to the host is kept.
struct HostRuntime {
  explicit HostRuntime(const std::string& ttsUrl = "", const char* audioOutput = nullptr, const char* audioFolder = nullptr)
      : url(ttsUrl) {
    vessa_config c{};
    c.struct_size = sizeof(vessa_config);
    c.manual_clock = 1;
    c.host_sink = [](void* user, const char* text) { static_cast<HostRuntime*>(user)->sent.emplace_back(text); };
    c.host_user = this;
    c.log_sink = [](void*, const char*) {};
    c.tts_url = url.c_str();
    c.tts_app_id = kAccount.appId.c_str();
    c.tts_api_key = kAccount.apiKey.c_str();
    c.tts_api_secret = kAccount.apiSecret.c_str();
    c.audio_output = audioOutput;
    c.audio_folder = audioFolder;
    rt = vessa_create(&c);
  }
  ~HostRuntime() { vessa_destroy(rt); }

  void Host(const std::string& action, const std::string& data) {
    vessa_receive_from_host(rt, Envelope(action, data).c_str());
  }
  void Frame() {
    seconds += 0.02;
    vessa_frame_at(rt, seconds);
  }
  std::vector<std::string> PlayStatuses() const {
    std::vector<std::string> out;
    for (auto& [id, status] : test::PlayStatuses(sent)) out.push_back(status);
    return out;
  }

  std::string url;
  vessa_runtime* rt = nullptr;
  double seconds = 0;
  std::vector<std::string> sent;
};

// The host's word on the sound, said before or after the first frame (TTSCore's start).
struct SoundRow {
  const char* name;
  std::vector<std::string> beforeFirstFrame;
  std::vector<std::string> afterFirstFrame;
  bool muted;
};
void PrintTo(const SoundRow& row, std::ostream* os) { *os << row.name; }

class HostSoundSetting : public ::testing::TestWithParam<SoundRow> {};

TEST_P(HostSoundSetting, HoldsWhateverItsTiming) {
  const SoundRow& row = GetParam();
  HostRuntime runtime;
  ASSERT_NE(runtime.rt, nullptr);
  for (const auto& status : row.beforeFirstFrame) runtime.Host("send_mute_status", status);
  runtime.Frame();
  for (const auto& status : row.afterFirstFrame) runtime.Host("send_mute_status", status);
  runtime.Frame();
  TTSCore* core = TTSCore::Instance();
  ASSERT_NE(core, nullptr);
  ASSERT_TRUE(core->audioSource);
  EXPECT_EQ(TTSCore::isMute.get(), row.muted);
  EXPECT_EQ(core->audioSource->mute(), row.muted);
  EXPECT_EQ(core->ChatSoundState(), row.muted ? WebTTS::ChatSoundState::mute : WebTTS::ChatSoundState::sonance);
}

INSTANTIATE_TEST_SUITE_P(
    Timings, HostSoundSetting,
    ::testing::Values(SoundRow{"NoWordStaysMuted", {}, {}, true},
                      SoundRow{"SoundOnBeforeTheFirstFrame", {"2"}, {}, false},
                      SoundRow{"MuteAfterSoundOnBeforeTheFirstFrame", {"2", "1"}, {}, true},
                      SoundRow{"SoundOnAfterTheFirstFrame", {}, {"2"}, false},
                      SoundRow{"MuteAfterTheFirstFrameUndoesAnEarlierSoundOn", {"2"}, {"1"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The runtime installs the output its configuration names, and chat speech whose sound the host
// turned on before the first frame is heard there.
TEST(HostRuntimeAudio, ChatSpeechPlaysOnTheConfiguredOutput) {
  test::LoopbackSpeechService service(kAccount);
  const auto folder = std::filesystem::temp_directory_path() / ("vessa_speech_wav_" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  {
    HostRuntime runtime(service.Url(), "wav", folder.c_str());
    ASSERT_NE(runtime.rt, nullptr);
    runtime.Host("send_mute_status", "2");
    runtime.Frame();
    runtime.Host("send_play_text", R"({"messageId":"m1","text":"写进文件的话。"})");
    EXPECT_TRUE(test::PumpUntil([&] { runtime.Frame(); }, [&] { return std::filesystem::exists(folder / "0001_tts.wav"); }));
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(service.requests()[0].text, "写进文件的话。");
    EXPECT_EQ(runtime.PlayStatuses(), std::vector<std::string>{"1"});
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
