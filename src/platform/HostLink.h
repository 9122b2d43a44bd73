// The line to the host app: where outbound envelopes go (on Android, the current activity's
// "unityCallAndroid"). The runtime connects it; without a host attached a send fails with a reason.
// Main thread only.
#pragma once

#include <functional>
#include <string>

namespace engine {

class HostLink {
 public:
  using Sender = std::function<void(const std::string& text)>;
  static void SetSender(Sender sender);
  // False, with the reason in `error`, when no host is attached or the host call failed.
  static bool Send(const std::string& text, std::string* error);
};

}  // namespace engine
