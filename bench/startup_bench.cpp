// Start-up through the C API with the bundles of the build, one runtime per iteration: creation to
// the host being asked for its data (the body stands), and creation to the end-of-loading report
// (the first outfit is built). Frames run back to back on a manual clock, so the figure is the
// layer's own work, not frame pacing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "vessa/host.h"

namespace {

struct Seen {
  bool asked = false;
  bool finished = false;
};

void Host(void* user, const char* text) {
  auto* seen = static_cast<Seen*>(user);
  if (std::strstr(text, "native_rec_get_init_data")) seen->asked = true;
  if (std::strstr(text, "on_received_loading_finished")) seen->finished = true;
}
void Quiet(void*, const char*) {}

long ResidentKiB() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  long kib = 0;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "VmRSS:", 6) == 0) kib = std::strtol(line + 6, nullptr, 10);
  }
  std::fclose(f);
  return kib;
}

const char* kInit =
    R"({"action":"native_send_init_data","data":"{\"userId\":\"u1\",\"deviceId\":\"d1\",\"userToken\":\"\",\"wsUrl\":\"\",\"baseUrl\":\"\",\"buildType\":\"release\"}"})";

// Runs one start-up; false if it did not reach the stage within the frame budget. `alive` is called
// while the runtime still stands, once the stage is reached.
template <class Alive>
bool StartUp(const std::string& dataDir, bool toFinished, Alive alive) {
  Seen seen;
  vessa_config c{};
  c.struct_size = sizeof c;
  c.data_dir = dataDir.c_str();
  c.manual_clock = 1;
  c.host_sink = Host;
  c.host_user = &seen;
  c.log_sink = Quiet;
  vessa_runtime* rt = vessa_create(&c);
  if (!rt) return false;
  double t = 0;
  int frames = 0;
  while (!seen.asked && frames++ < 100) vessa_frame_at(rt, t += 1.0 / 60);
  if (toFinished && seen.asked) {
    vessa_receive_from_host(rt, kInit);
    while (!seen.finished && frames++ < 200) vessa_frame_at(rt, t += 1.0 / 60);
  }
  const bool ok = toFinished ? seen.finished : seen.asked;
  if (ok) alive();
  vessa_destroy(rt);
  return ok;
}

std::string TempDir() {
  char tmpl[] = "/tmp/vessa-bench-XXXXXX";
  return mkdtemp(tmpl) ? tmpl : "/tmp";
}

void BM_CreateToInitDataRequest(benchmark::State& state) {
  const std::string dir = TempDir();
  for (auto _ : state) {
    if (!StartUp(dir, false, [] {})) state.SkipWithError("the host was never asked for its data");
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CreateToInitDataRequest)->Unit(benchmark::kMillisecond);

void BM_CreateToLoadingFinished(benchmark::State& state) {
  const std::string dir = TempDir();
  for (auto _ : state) {
    if (!StartUp(dir, true, [] {})) state.SkipWithError("loading never finished");
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CreateToLoadingFinished)->Unit(benchmark::kMillisecond);

// The resident memory of the process with one runtime standing after start-up, next to the same
// process before the first runtime: run it alone (--benchmark_filter=Resident) for a clean figure.
void BM_ResidentAfterStartUp(benchmark::State& state) {
  const std::string dir = TempDir();
  const long before = ResidentKiB();
  long after = 0;
  for (auto _ : state) {
    if (!StartUp(dir, true, [&after] { after = ResidentKiB(); })) state.SkipWithError("loading never finished");
  }
  state.counters["rss_before_MiB"] = static_cast<double>(before) / 1024.0;
  state.counters["rss_after_MiB"] = static_cast<double>(after) / 1024.0;
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ResidentAfterStartUp)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
