// A callback list. Subscribing returns a Subscription; raising with no subscribers does nothing.
// Handlers may subscribe, unsubscribe, clear or raise again while a raise is running: a handler
// removed during a raise is not called any more, one added during a raise is first called by the
// next raise, and removed slots are compacted after the outermost raise. A handler that throws is
// logged and the raise goes on with the next one. Main thread only.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Log.h"
#include "platform/ResetList.h"
#include "platform/Subscription.h"

namespace engine {

template <class Signature>
class Event;

template <class... Args>
class Event<void(Args...)> {
 public:
  using Handler = std::function<void(Args...)>;

  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  Subscription Subscribe(Handler handler) {
    if (!handler) return Subscription();
    auto& s = *state_;
    const uint64_t id = s.nextId++;
    s.slots.push_back(std::make_unique<Slot>(Slot{id, std::move(handler), false}));
    return Subscription([weak = std::weak_ptr<State>(state_), id] {
      if (auto state = weak.lock()) Remove(*state, id);
    });
  }

  void Raise(Args... args) {
    if (state_->slots.empty()) return;
    std::shared_ptr<State> keep = state_;
    State& s = *keep;
    ++s.raising;
    const size_t count = s.slots.size();
    for (size_t i = 0; i < count && i < s.slots.size(); ++i) {
      Slot* slot = s.slots[i].get();
      if (slot->removed) continue;
      try {
        slot->handler(args...);
      } catch (const std::exception& ex) {
        Log::Error(std::string("event handler failed: ") + ex.what());
      } catch (...) {
        Log::Error("event handler failed");
      }
    }
    if (--s.raising == 0 && s.dirty) Compact(s);
  }

  // Drops every subscriber; their subscriptions become no-ops.
  void Clear() {
    auto& s = *state_;
    if (s.raising > 0) {
      for (auto& slot : s.slots) slot->removed = true;
      s.dirty = true;
    } else {
      s.slots.clear();
    }
  }

  bool HasSubscribers() const {
    for (const auto& slot : state_->slots) {
      if (!slot->removed) return true;
    }
    return false;
  }

 private:
  struct Slot {
    uint64_t id;
    Handler handler;
    bool removed;
  };
  struct State {
    std::vector<std::unique_ptr<Slot>> slots;
    uint64_t nextId = 1;
    int raising = 0;
    bool dirty = false;
  };

  static void Remove(State& s, uint64_t id) {
    for (size_t i = 0; i < s.slots.size(); ++i) {
      if (s.slots[i]->id != id) continue;
      if (s.raising > 0) {
        s.slots[i]->removed = true;
        s.dirty = true;
      } else {
        s.slots.erase(s.slots.begin() + static_cast<std::ptrdiff_t>(i));
      }
      return;
    }
  }

  static void Compact(State& s) {
    std::erase_if(s.slots, [](const std::unique_ptr<Slot>& slot) { return slot->removed; });
    s.dirty = false;
  }

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// An event with static storage: a new runtime drops its subscribers.
template <class Signature>
class StaticEvent : public Event<Signature> {
 public:
  StaticEvent() : reset_(ResetList::Add([this] { this->Clear(); })) {}
  ~StaticEvent() { ResetList::Remove(reset_); }

 private:
  ResetList::Id reset_;
};

}  // namespace engine
