// Test helpers for the engine core tests: a journal of what happened, and a copyable component that
// notes every lifecycle callback in it and can run a hook inside each. Main thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Component.h"
#include "platform/Handle.h"
#include "platform/Node.h"

namespace coretest {

class Journal {
 public:
  void Add(std::string entry) { entries_.push_back(std::move(entry)); }
  // The entries joined with single spaces, so an expected sequence reads as one string.
  std::string Joined() const {
    std::string out;
    for (const auto& e : entries_) {
      if (!out.empty()) out += ' ';
      out += e;
    }
    return out;
  }
  // Everything noted since the last call, then forgets it.
  std::string Take() {
    std::string out = Joined();
    entries_.clear();
    return out;
  }
  size_t Count(std::string_view entry) const {
    size_t n = 0;
    for (const auto& e : entries_) n += e == entry ? 1 : 0;
    return n;
  }
  void Clear() { entries_.clear(); }

 private:
  std::vector<std::string> entries_;
};

// Notes "<label>.<Callback>" for each callback; a hook, when set, runs after the note.
class Probe : public engine::CloneableComponent<Probe> {
 public:
  using Hook = std::function<void(Probe&)>;

  Probe(Journal* journal, std::string label) : label(std::move(label)), journal_(journal) {}

  void Awake() override { Note("Awake", onAwake); }
  void OnEnable() override { Note("OnEnable", onEnable); }
  void Start() override { Note("Start", onStart); }
  void Update() override { Note("Update", onUpdate); }
  void OnDisable() override { Note("OnDisable", onDisable); }
  void OnDestroy() override { Note("OnDestroy", onDestroy); }
  void OnApplicationQuit() override { Note("Quit", {}); }
  void OnApplicationPause(bool paused) override { Note(paused ? "Pause" : "Resume", {}); }

  void VisitReferences(engine::ReferenceMap& refs) override {
    refs(target);
    refs(peer);
  }

  Journal* journal() const { return journal_; }

  std::string label;
  Hook onAwake, onEnable, onStart, onUpdate, onDisable, onDestroy;
  // References that Instantiate remaps when they point inside the copied tree.
  engine::Handle<engine::Node> target;
  engine::Handle<Probe> peer;

 private:
  void Note(const char* what, const Hook& hook) {
    if (journal_) journal_->Add(label + "." + what);
    if (hook) hook(*this);
  }

  Journal* journal_;
};

// A component that cannot be copied (no Clone), so Instantiate leaves it out.
class Fixed : public engine::Component {};

}  // namespace coretest
