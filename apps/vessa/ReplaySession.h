// Plays a session recording back through the C API: a runtime on the manual clock with the
// recording's seed and wall time, no sockets (net_replay), a fresh data folder of its own and no
// sound. Each recorded frame runs at its recorded time, with the network events the layer received
// in it fed just before it and the host's calls made in it delivered after it, as the live run
// delivered them. The outbound envelopes go out one a line, exactly as the layer wrote them.
#pragma once

#include <cstdio>
#include <string>

#include "RecordingReader.h"

namespace runner {

class ReplaySession {
 public:
  // Exit codes besides 0.
  static constexpr int kBadRecording = 2;
  static constexpr int kFailed = 1;

  // `bundlesDir` empty: the build's bundles.
  ReplaySession(std::string recordingPath, std::string outPath, std::string bundlesDir);

  // Messages go to stderr; returns the exit code.
  int Run();

 private:
  static void OnEnvelope(void* user, const char* text);
  static void OnLog(void* user, const char* text);

  int Play(const RecordingReader::Result& recording, std::FILE* out);

  std::string recordingPath_, outPath_, bundlesDir_;
  std::FILE* out_ = nullptr;
  std::FILE* log_ = nullptr;
};

}  // namespace runner
