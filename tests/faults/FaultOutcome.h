// What one run of a fault schedule left behind, as the servers and the host saw it: the play
// statuses, the conversation connections at the two check points, the breaks the faults caused,
// every log line and the secrets that must not be in them.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace faults {

struct PlayStatus {
  double time = 0;
  std::string messageId;
  std::string status;
};

// The conversation server's view of its connections at one moment.
struct ConnectionView {
  double time = 0;
  size_t accepted = 0;
  size_t endings = 0;
  std::vector<int> open;         // opened and not ended, in order
  std::vector<int> unannounced;  // open ones that got no CONNECT or no "用户上线"
};

struct FaultOutcome {
  double stopTime = 0;   // when the faults stopped
  double playCheck = 0;  // by when every started message must have ended
  std::vector<PlayStatus> plays;
  // Streams whose last chunk never reached the client (it was lost with a connection): their
  // message stays current by design, waiting for more text, so no "2" is asked of them.
  std::set<std::string> unendedStreams;
  ConnectionView atBound;  // a while after the faults stopped
  ConnectionView atEnd;    // at the end of the run
  // Connections a fault broke: closed or dropped by the server, or a heartbeat left unanswered.
  std::set<int> broken;
  std::vector<std::string> logLines;
  // Values no log line may hold.
  std::vector<std::string> secrets;
  // Values checked only in lines up to kSmallLine bytes (the signed ones, of which there are many).
  std::vector<std::string> smallLineSecrets;
  size_t unsettled = 0;

  static constexpr size_t kSmallLine = 64 * 1024;
};

}  // namespace faults
