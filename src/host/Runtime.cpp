#include "host/Runtime.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "bridge/ProjectData.h"
#include "host/MainScene.h"
#include "platform/Device.h"
#include "platform/HostLink.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/ResetList.h"
#include "platform/RuntimeSettings.h"
#include "platform/SteadyClock.h"
#include "platform/audio/AudioOutput.h"
#include "platform/trace/StageTrace.h"

namespace host {
namespace {

std::mutex g_lifecycle;
std::atomic<Runtime*> g_alive{nullptr};

std::optional<std::string> Copy(const char* text) {
  if (!text) return std::nullopt;
  return std::string(text);
}

std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

}  // namespace

Runtime* Runtime::Create(const vessa_config* config) {
  if (!config || config->struct_size < sizeof(size_t)) return nullptr;
  vessa_config c{};
  std::memcpy(&c, config, std::min(config->struct_size, sizeof(vessa_config)));
  // Fields the host's struct does not have stay zero, that is, not configured.
  std::lock_guard lock(g_lifecycle);
  if (g_alive.load()) {
    if (c.log_sink) c.log_sink(c.log_user, "[error] vessa_create refused: another runtime is alive in this process");
    return nullptr;
  }
  engine::ResetList::RunAll();

  auto* rt = new Runtime();
  rt->owner_ = std::this_thread::get_id();
  rt->hostSink_ = c.host_sink;
  rt->hostUser_ = c.host_user;
  rt->logSink_ = c.log_sink;
  rt->logUser_ = c.log_user;
  rt->manualClock_ = c.manual_clock != 0;
  rt->netSink_ = c.net_sink;
  rt->netUser_ = c.net_user;
  rt->netReplay_ = c.net_replay != 0;
  g_alive = rt;

  engine::Random::Seed(c.random_seed);
  engine::NetworkTape::SetReplaying(rt->netReplay_);
  if (rt->netSink_) engine::NetworkTape::SetObserver([rt](const engine::NetworkEvent& e) { rt->CallNetSink(e); });

  engine::Log::SetSink([rt](engine::LogLevel, const std::string& line) { rt->WriteLog(line); });
  engine::HostLink::SetSender([rt](const std::string& text) { rt->CallHost(text); });

  engine::RuntimeSettingsData settings;
  // Without a folder of its own the host gets the bundles this library was built with.
  settings.streamingAssetsDir = c.streaming_assets_dir ? Copy(c.streaming_assets_dir)
                                                       : std::optional<std::string>(VESSA_DEFAULT_STREAMING_ASSETS_DIR);
  settings.dataDir = Copy(c.data_dir);
  settings.caFile = Copy(c.ca_file);
  settings.deviceModel = Copy(c.device_model);
  engine::Device::SetModel(settings.deviceModel.value_or(""));
  engine::RuntimeSettings::Set(std::move(settings));

  rt->product_.ttsUrl = Text(c.tts_url);
  rt->product_.ttsAppId = Text(c.tts_app_id);
  rt->product_.ttsApiKey = Text(c.tts_api_key);
  rt->product_.ttsApiSecret = Text(c.tts_api_secret);
  rt->product_.feedbackUrl = Text(c.feedback_url);
  rt->product_.storeUrl = Text(c.store_url);
  // The speech player is the sound the runtime makes: its output is chosen with the runtime.
  if (c.audio_output && *c.audio_output) {
    engine::AudioOutput::SetCurrent(engine::AudioOutput::Create(c.audio_output, Text(c.audio_folder)));
  }

  std::unique_ptr<engine::ClockSource> clock;
  if (rt->manualClock_) {
    auto manual = std::make_unique<engine::ManualClock>();
    // A start time that is no finite, positive number of seconds is "now".
    if (c.clock_start_utc > 0 && c.clock_start_utc < 1e11) {
      manual->SetStart(engine::ClockSource::WallTime(std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::duration<double>(c.clock_start_utc))));
    }
    rt->manual_ = manual.get();
    clock = std::move(manual);
  } else {
    clock = std::make_unique<engine::SteadyClock>();
  }
  rt->engine_ = std::make_unique<engine::Engine>(std::move(clock));
  rt->io_ = std::make_unique<engine::IoThread>(rt->engine_->queue(), engine::RuntimeSettings::Get().caFile.value_or(""));
  rt->Operation([rt] { MainScene::Build(*rt->engine_, rt->product_); });
  return rt;
}

void Runtime::Destroy(Runtime* rt) {
  if (!rt) return;
  if (!rt->OnOwnerThread()) return rt->Refuse("vessa_destroy from another thread");
  if (rt->InSink()) return rt->Refuse("vessa_destroy from inside a sink");
  if (rt->destroying_) return;
  std::lock_guard lock(g_lifecycle);
  rt->destroying_ = true;
  ++rt->depth_;
  rt->engine_->Shutdown();
  --rt->depth_;
  rt->io_.reset();
  rt->pendingEnvelopes_.clear();
  engine::HostLink::SetSender({});
  engine::Log::SetSink([](engine::LogLevel, const std::string&) {});
  rt->engine_.reset();
  engine::ResetList::RunAll();
  engine::Log::SetSink({});
  g_alive = nullptr;
  delete rt;
}

Runtime::~Runtime() = default;

template <class F>
void Runtime::Operation(F&& f) {
  ++depth_;
  f();
  --depth_;
  if (depth_ != 0) return;
  while (!pendingEnvelopes_.empty() && !destroying_) {
    std::string envelope = std::move(pendingEnvelopes_.front());
    pendingEnvelopes_.pop_front();
    ++depth_;
    if (auto* data = ProjectData::Instance()) data->ReceiveFromHost(envelope);
    --depth_;
  }
}

void Runtime::ReceiveFromHost(std::string envelope) {
  if (destroying_) return;
  if (!OnOwnerThread()) {
    engine_->queue().Post([this, envelope = std::move(envelope)]() mutable { ReceiveFromHost(std::move(envelope)); });
    return;
  }
  if (InSink()) {
    pendingEnvelopes_.push_back(std::move(envelope));
    return;
  }
  Operation([&] {
    if (auto* data = ProjectData::Instance()) data->ReceiveFromHost(envelope);
  });
}

void Runtime::Frame() {
  if (!OnOwnerThread()) return Refuse("vessa_frame from another thread");
  if (InSink()) return Refuse("vessa_frame from inside a sink");
  if (manualClock_) return Refuse("vessa_frame on a manual-clock runtime (use vessa_frame_at)");
  Operation([this] { engine_->Frame(); });
}

void Runtime::FrameAt(double seconds) {
  if (!OnOwnerThread()) return Refuse("vessa_frame_at from another thread");
  if (InSink()) return Refuse("vessa_frame_at from inside a sink");
  if (!manualClock_) return Refuse("vessa_frame_at on a real-clock runtime (use vessa_frame)");
  if (seconds == seconds) manual_->Set(seconds);  // NaN is no step
  Operation([this] { engine_->Frame(); });
}

void Runtime::SetPaused(bool paused) {
  if (!OnOwnerThread()) {
    engine_->queue().Post([this, paused] { SetPaused(paused); });
    return;
  }
  Operation([&] { engine_->SetPaused(paused); });
}

void Runtime::SetReachable(bool reachable) {
  if (!OnOwnerThread()) {
    engine_->queue().Post([this, reachable] { SetReachable(reachable); });
    return;
  }
  engine::Device::SetReachable(reachable);
}

void Runtime::SetHostSink(vessa_text_fn fn, void* user) {
  if (!OnOwnerThread()) return Refuse("vessa_set_host_sink from another thread");
  hostSink_ = fn;
  hostUser_ = user;
}

void Runtime::SetLogSink(vessa_text_fn fn, void* user) {
  if (!OnOwnerThread()) return Refuse("vessa_set_log_sink from another thread");
  logSink_ = fn;
  logUser_ = user;
}

void Runtime::SetStageSink(vessa_stage_fn fn, void* user) {
  if (!OnOwnerThread()) return Refuse("vessa_set_stage_sink from another thread");
  if (!fn) return engine::StageTrace::Current().SetSink({});
  engine::StageTrace::Current().SetSink([this, fn, user](const std::string& key, const std::string& stage, double seconds) {
    ++sinkDepth_;
    fn(user, key.c_str(), stage.c_str(), seconds);
    --sinkDepth_;
  });
}

void Runtime::Refuse(const char* what) {
  const std::string line = std::string("vessa: ") + what + " is refused";
  if (OnOwnerThread()) {
    engine::Log::Warning(line);
  } else {
    engine_->queue().Post([line] { engine::Log::Warning(line); });
  }
}

void Runtime::WriteLog(const std::string& line) {
  if (!OnOwnerThread()) {
    // Sinks run on the owning thread only.
    if (engine_) engine_->queue().Post([this, line] { WriteLog(line); });
    return;
  }
  if (!logSink_) {
    std::fprintf(stderr, "%s\n", line.c_str());
    return;
  }
  ++sinkDepth_;
  logSink_(logUser_, line.c_str());
  --sinkDepth_;
}

void Runtime::FeedNetwork(const vessa_net_event& event) {
  if (!OnOwnerThread()) return Refuse("vessa_feed_network from another thread");
  if (InSink()) return Refuse("vessa_feed_network from inside a sink");
  if (!netReplay_) return Refuse("vessa_feed_network on a runtime without net_replay");
  if (destroying_) return;
  engine::NetworkEvent e;
  e.connection = event.connection;
  e.type = Text(event.type);
  e.event = Text(event.event);
  if (event.data) e.data.assign(event.data, event.size);
  e.code = event.code;
  e.detail = Text(event.detail);
  engine::NetworkTape::Feed(std::move(e));
}

void Runtime::CallNetSink(const engine::NetworkEvent& e) {
  if (!netSink_) return;
  vessa_net_event event{};
  event.connection = e.connection;
  event.type = e.type.c_str();
  event.url = e.url.c_str();
  event.event = e.event.c_str();
  event.data = e.data.data();
  event.size = e.data.size();
  event.code = e.code;
  event.detail = e.detail.c_str();
  ++sinkDepth_;
  netSink_(netUser_, &event);
  --sinkDepth_;
}

void Runtime::CallHost(const std::string& text) {
  if (!hostSink_) throw std::runtime_error("no host sink is set");
  ++sinkDepth_;
  hostSink_(hostUser_, text.c_str());
  --sinkDepth_;
}

}  // namespace host
