// One runtime of the layer: the engine with its clock, the main scene, the product's settings, the
// host's sinks and the thread rules of the C API. Created and used on one thread (the owner);
// inbound envelopes, pause and reachability from other threads are queued to the next frame.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "host/ProductSettings.h"
#include "platform/Engine.h"
#include "platform/ManualClock.h"
#include "platform/net/IoThread.h"
#include "platform/net/NetworkTape.h"
#include "vessa/host.h"

namespace host {

class Runtime {
 public:
  // Null when another runtime is alive or the configuration is unusable; the reason goes to the
  // configuration's log sink.
  static Runtime* Create(const vessa_config* config);
  static void Destroy(Runtime* runtime);

  void ReceiveFromHost(std::string envelope);
  void Frame();
  void FrameAt(double seconds);
  void SetPaused(bool paused);
  void SetReachable(bool reachable);
  void SetHostSink(vessa_text_fn fn, void* user);
  void SetLogSink(vessa_text_fn fn, void* user);
  void SetStageSink(vessa_stage_fn fn, void* user);
  void FeedNetwork(const vessa_net_event& event);

  bool OnOwnerThread() const { return std::this_thread::get_id() == owner_; }
  bool InSink() const { return sinkDepth_ > 0; }
  engine::Engine& engine() { return *engine_; }
  // The product's configuration, as the host gave it.
  const ProductSettings& productSettings() const { return product_; }
  // Logs on the owning thread: at once there, else at the next frame.
  void Refuse(const char* what);

 private:
  Runtime() = default;
  ~Runtime();

  // Runs one outside call; envelopes a sink hands in meanwhile run after it.
  template <class F>
  void Operation(F&& f);
  void WriteLog(const std::string& line);
  void CallHost(const std::string& text);
  void CallNetSink(const engine::NetworkEvent& event);

  std::thread::id owner_;
  bool manualClock_ = false;
  engine::ManualClock* manual_ = nullptr;
  ProductSettings product_;
  std::unique_ptr<engine::Engine> engine_;
  std::unique_ptr<engine::IoThread> io_;
  vessa_text_fn hostSink_ = nullptr;
  void* hostUser_ = nullptr;
  vessa_text_fn logSink_ = nullptr;
  void* logUser_ = nullptr;
  vessa_net_fn netSink_ = nullptr;
  void* netUser_ = nullptr;
  bool netReplay_ = false;
  int depth_ = 0;
  int sinkDepth_ = 0;
  bool destroying_ = false;
  std::deque<std::string> pendingEnvelopes_;
};

}  // namespace host
