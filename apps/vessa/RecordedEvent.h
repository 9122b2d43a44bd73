// One line of a session recording (the format is described in the README): the start with the
// session's seed and wall time, a frame the host ran, an inbound call the host made, a network
// event the layer received from a service, or the end.
#pragma once

#include <cstdint>
#include <string>

namespace runner {

struct RecordedEvent {
  enum class Kind { Start, Frame, Inbound, Network, End };
  // Which inbound call: an envelope (vessa_receive_from_host), pause or reachability.
  enum class Call { Envelope, Paused, Reachable };

  double t = 0;  // seconds since the runtime's creation
  Kind kind = Kind::Frame;

  // Start.
  uint64_t seed = 0;
  double clockStartUtc = 0;

  // Inbound.
  Call call = Call::Envelope;
  std::string envelope;
  bool on = false;  // paused, reachable

  // Network: `source` is the service ("conversation", "speech", "backend", or "network" for any
  // other address), the rest as the layer raised it.
  std::string source;
  uint64_t connection = 0;
  std::string type, event, data, detail;
  int code = 0;
};

}  // namespace runner
