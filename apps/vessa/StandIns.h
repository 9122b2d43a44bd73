// The local stand-ins for the services the options give no address for, on 127.0.0.1: the
// conversation server, the speech service (with an account made up for this run and given to both
// sides) and the backend API. They run on threads of their own and stop with this object.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "HostApp.h"
#include "Runner.h"
#include "RunnerOptions.h"

namespace standins {
class BackendApi;
class ConversationServer;
class SpeechService;
}  // namespace standins

namespace runner {

class StandIns {
 public:
  // Throws std::exception when a stand-in cannot start.
  explicit StandIns(const RunnerOptions& options);
  ~StandIns();
  StandIns(const StandIns&) = delete;
  StandIns& operator=(const StandIns&) = delete;

  // The addresses and speech account the layer is given.
  const HostApp::Services& services() const { return services_; }
  // One line per service: where it is and whether it is a stand-in.
  std::vector<std::string> Notes() const;
  // What the commands may ask of the conversation stand-in (nothing when it does not run).
  Runner::StandInHooks Hooks();

 private:
  HostApp::Services services_;
  std::string llm_;
  std::unique_ptr<standins::ConversationServer> conversation_;
  std::unique_ptr<standins::SpeechService> speech_;
  std::unique_ptr<standins::BackendApi> backend_;
};

}  // namespace runner
