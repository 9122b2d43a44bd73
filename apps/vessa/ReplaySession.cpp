#include "ReplaySession.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "vessa/host.h"

namespace runner {

ReplaySession::ReplaySession(std::string recordingPath, std::string outPath, std::string bundlesDir)
    : recordingPath_(std::move(recordingPath)), outPath_(std::move(outPath)), bundlesDir_(std::move(bundlesDir)) {}

void ReplaySession::OnEnvelope(void* user, const char* text) {
  auto* self = static_cast<ReplaySession*>(user);
  std::fputs(text, self->out_);
  std::fputc('\n', self->out_);
}

void ReplaySession::OnLog(void* user, const char* text) {
  auto* self = static_cast<ReplaySession*>(user);
  if (!self->log_) return;
  std::fputs(text, self->log_);
  std::fputc('\n', self->log_);
}

int ReplaySession::Run() {
  std::ifstream in(recordingPath_, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "vessa: cannot read the recording %s: %s\n", recordingPath_.c_str(), std::strerror(errno));
    return kBadRecording;
  }
  const RecordingReader::Result recording = RecordingReader::Read(in);
  if (!recording.ok) {
    std::fprintf(stderr, "vessa: %s: %s\n", recordingPath_.c_str(), recording.error.c_str());
    return kBadRecording;
  }
  std::FILE* out = stdout;
  if (!outPath_.empty()) {
    out = std::fopen(outPath_.c_str(), "w");
    if (!out) {
      std::fprintf(stderr, "vessa: cannot write %s: %s\n", outPath_.c_str(), std::strerror(errno));
      return kFailed;
    }
  }
  const int code = Play(recording, out);
  if (out != stdout) {
    std::fclose(out);
  } else {
    std::fflush(out);
  }
  return code;
}

int ReplaySession::Play(const RecordingReader::Result& recording, std::FILE* out) {
  // A fresh data folder: what a previous run stored would change what the layer does.
  std::error_code ec;
  std::string pattern = (std::filesystem::temp_directory_path(ec) / "vessa-replay-XXXXXX").string();
  if (ec || !mkdtemp(pattern.data())) {
    std::fprintf(stderr, "vessa: cannot make a data folder for the replay: %s\n", std::strerror(errno));
    return kFailed;
  }
  const std::string dataDir = pattern;
  out_ = out;
  log_ = std::fopen((std::filesystem::path(dataDir) / "vessa.log").c_str(), "w");

  vessa_config c{};
  c.struct_size = sizeof(vessa_config);
  c.streaming_assets_dir = bundlesDir_.empty() ? nullptr : bundlesDir_.c_str();
  c.data_dir = dataDir.c_str();
  c.device_model = "vessa runner";
  c.manual_clock = 1;
  c.host_sink = &ReplaySession::OnEnvelope;
  c.host_user = this;
  c.log_sink = &ReplaySession::OnLog;
  c.log_user = this;
  c.audio_output = "silent";
  c.random_seed = recording.start.seed;
  c.clock_start_utc = recording.start.clockStartUtc;
  c.net_replay = 1;
  vessa_runtime* runtime = vessa_create(&c);
  int code = 0;
  if (!runtime) {
    std::fprintf(stderr, "vessa: the runtime could not be created for the replay\n");
    code = kFailed;
  } else {
    using Kind = RecordedEvent::Kind;
    const auto& events = recording.events;
    const auto deliver = [runtime](const RecordedEvent& e) {
      switch (e.call) {
        case RecordedEvent::Call::Envelope: vessa_receive_from_host(runtime, e.envelope.c_str()); break;
        case RecordedEvent::Call::Paused: vessa_set_paused(runtime, e.on ? 1 : 0); break;
        case RecordedEvent::Call::Reachable: vessa_set_reachable(runtime, e.on ? 1 : 0); break;
      }
    };
    size_t i = 0;
    // The host's calls before the first frame.
    for (; i < events.size() && events[i].kind == Kind::Inbound; ++i) deliver(events[i]);
    while (i < events.size() && events[i].kind == Kind::Frame) {
      const double t = events[i].t;
      // This frame's lines: up to the next frame or the end.
      size_t next = i + 1;
      while (next < events.size() && events[next].kind != Kind::Frame && events[next].kind != Kind::End) ++next;
      for (size_t k = i + 1; k < next; ++k) {
        const auto& e = events[k];
        if (e.kind != Kind::Network) continue;
        vessa_net_event n{};
        n.connection = e.connection;
        n.type = e.type.c_str();
        n.event = e.event.c_str();
        n.data = e.data.data();
        n.size = e.data.size();
        n.code = e.code;
        n.detail = e.detail.c_str();
        vessa_feed_network(runtime, &n);
      }
      vessa_frame_at(runtime, t);
      for (size_t k = i + 1; k < next; ++k) {
        if (events[k].kind == Kind::Inbound) deliver(events[k]);
      }
      i = next;
    }
    vessa_destroy(runtime);
  }
  if (log_) std::fclose(log_);
  log_ = nullptr;
  std::filesystem::remove_all(dataDir, ec);
  return code;
}

}  // namespace runner
