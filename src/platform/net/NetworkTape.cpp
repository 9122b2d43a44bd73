#include "platform/net/NetworkTape.h"

#include <map>
#include <vector>

#include "platform/ResetList.h"

namespace engine {
namespace {

struct Tape {
  NetworkTape::Observer observer;
  bool replaying = false;
  uint64_t last = 0;
  std::map<uint64_t, NetworkTape::Handler> handlers;
  std::map<uint64_t, std::vector<NetworkEvent>> held;  // fed before their connection started
};

Resettable<Tape>& State() {
  static Resettable<Tape> tape{Tape{}};
  return tape;
}

}  // namespace

void NetworkTape::SetObserver(Observer observer) { State()->observer = std::move(observer); }

bool NetworkTape::Observing() { return static_cast<bool>(State()->observer); }

void NetworkTape::Observe(const NetworkEvent& event) {
  if (State()->observer) State()->observer(event);
}

void NetworkTape::SetReplaying(bool replaying) { State()->replaying = replaying; }
bool NetworkTape::Replaying() { return State()->replaying; }

uint64_t NetworkTape::Begin() { return ++State()->last; }

void NetworkTape::Attach(uint64_t connection, Handler handler) {
  auto& tape = State().get();
  std::vector<NetworkEvent> held;
  if (auto it = tape.held.find(connection); it != tape.held.end()) {
    held = std::move(it->second);
    tape.held.erase(it);
  }
  tape.handlers[connection] = handler;
  for (const auto& event : held) handler(event);
}

void NetworkTape::Detach(uint64_t connection) { State()->handlers.erase(connection); }

void NetworkTape::Feed(NetworkEvent event) {
  auto& tape = State().get();
  if (auto it = tape.handlers.find(event.connection); it != tape.handlers.end()) {
    const Handler handler = it->second;  // a handler may detach itself
    handler(event);
    return;
  }
  // A connection that has started and gone takes nothing more; a later one gets it when it starts.
  if (event.connection > tape.last) tape.held[event.connection].push_back(std::move(event));
}

}  // namespace engine
