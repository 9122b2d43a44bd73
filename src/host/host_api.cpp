// The exported C functions of include/vessa/host.h, forwarding to host::Runtime.
#include "host/Runtime.h"
#include "vessa/host.h"

namespace {
host::Runtime* Get(vessa_runtime* runtime) { return reinterpret_cast<host::Runtime*>(runtime); }
}  // namespace

extern "C" {

vessa_runtime* vessa_create(const vessa_config* config) {
  return reinterpret_cast<vessa_runtime*>(host::Runtime::Create(config));
}

void vessa_set_host_sink(vessa_runtime* runtime, vessa_text_fn fn, void* user) {
  if (runtime) Get(runtime)->SetHostSink(fn, user);
}

void vessa_set_log_sink(vessa_runtime* runtime, vessa_text_fn fn, void* user) {
  if (runtime) Get(runtime)->SetLogSink(fn, user);
}

void vessa_receive_from_host(vessa_runtime* runtime, const char* envelope) {
  if (runtime && envelope) Get(runtime)->ReceiveFromHost(envelope);
}

void vessa_frame(vessa_runtime* runtime) {
  if (runtime) Get(runtime)->Frame();
}

void vessa_frame_at(vessa_runtime* runtime, double seconds) {
  if (runtime) Get(runtime)->FrameAt(seconds);
}

void vessa_set_paused(vessa_runtime* runtime, int paused) {
  if (runtime) Get(runtime)->SetPaused(paused != 0);
}

void vessa_set_reachable(vessa_runtime* runtime, int reachable) {
  if (runtime) Get(runtime)->SetReachable(reachable != 0);
}

void vessa_set_stage_sink(vessa_runtime* runtime, vessa_stage_fn fn, void* user) {
  if (runtime) Get(runtime)->SetStageSink(fn, user);
}

void vessa_destroy(vessa_runtime* runtime) {
  if (runtime) host::Runtime::Destroy(Get(runtime));
}

void vessa_feed_network(vessa_runtime* runtime, const vessa_net_event* event) {
  if (runtime && event) Get(runtime)->FeedNetwork(*event);
}

}  // extern "C"
