// Memory of a client whose main thread stops running while its server floods it: 400 one-megabyte
// frames pushed at once, the main thread idle for half a second (as a suspended app), then every
// message handled. The server runs in a child process, so the figures are the client's alone:
// growth of VmRSS over the run's start, while idle ("idle_MB") and after all frames are handled
// ("after_MB"). Arguments: 1 with the default back-pressure bound, 0 with reading unbounded.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <thread>

#include "platform/MainThreadQueue.h"
#include "platform/net/IoThread.h"
#include "platform/net/WebSocket.h"
#include "support/LoopbackWebSocketServer.h"
#include "support/PumpUntil.h"

namespace {

constexpr int kFrames = 400;
constexpr size_t kFrameBytes = 1024 * 1024;

double RssMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// The child: a server that floods its first connection, then waits for the parent to hang up.
[[noreturn]] void Serve(int portOut, int hangUp) {
  {
    test::LoopbackWebSocketServer server;
    const uint16_t port = server.port();
    if (write(portOut, &port, sizeof port) != sizeof port) _exit(1);
    if (!server.WaitForOpened(1)) _exit(1);
    const int id = server.openedConnections().front();
    for (int i = 0; i < kFrames; ++i) {
      std::string frame = std::to_string(i) + ":";
      frame.resize(kFrameBytes, 'x');
      server.Push(id, std::move(frame));
    }
    char byte;
    while (read(hangUp, &byte, 1) > 0) {
    }
  }
  _exit(0);
}

void BM_SocketFloodWhileTheMainThreadWaits(benchmark::State& state) {
  const bool bounded = state.range(0) != 0;
  for (auto _ : state) {
    int portPipe[2];
    int hangUpPipe[2];
    if (pipe(portPipe) != 0 || pipe(hangUpPipe) != 0) {
      state.SkipWithError("pipe failed");
      return;
    }
    const pid_t child = fork();
    if (child == 0) {
      close(portPipe[0]);
      close(hangUpPipe[1]);
      Serve(portPipe[1], hangUpPipe[0]);
    }
    close(portPipe[1]);
    close(hangUpPipe[0]);
    uint16_t port = 0;
    if (read(portPipe[0], &port, sizeof port) != sizeof port) {
      state.SkipWithError("no server");
      return;
    }
    const double start = RssMegabytes();
    double idle = 0;
    double after = 0;
    int received = 0;
    bool inOrder = true;
    {
      engine::MainThreadQueue queue;
      engine::IoThread io(queue);
      engine::WebSocketOptions options;
      if (!bounded) {
        options.maxUnhandledBytes = std::numeric_limits<size_t>::max();
        options.maxUnhandledMessages = std::numeric_limits<size_t>::max();
      }
      engine::WebSocket ws(io, "ws://127.0.0.1:" + std::to_string(port) + "/", options);
      bool open = false;
      auto onOpen = ws.OnOpen.Subscribe([&] { open = true; });
      auto onMessage = ws.OnMessage.Subscribe([&](const engine::WebSocketMessage& m) {
        inOrder = inOrder && m.data.rfind(std::to_string(received) + ":", 0) == 0 && m.data.size() == kFrameBytes;
        ++received;
      });
      ws.Connect();
      test::DrainUntil(queue, [&] { return open; });
      std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the main thread runs nothing
      idle = RssMegabytes() - start;
      test::DrainUntil(queue, [&] { return received >= kFrames; }, std::chrono::seconds(60));
      after = RssMegabytes() - start;
    }
    close(hangUpPipe[1]);
    close(portPipe[0]);
    waitpid(child, nullptr, 0);
    if (received != kFrames || !inOrder) state.SkipWithError("frames lost or out of order");
    state.counters["idle_MB"] = idle;
    state.counters["after_MB"] = after;
  }
}
BENCHMARK(BM_SocketFloodWhileTheMainThreadWaits)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
