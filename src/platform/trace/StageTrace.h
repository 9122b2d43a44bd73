// Times of named stages per key, for following one piece of work (a request, a job) through the
// system. An entry is opened by Start under its key; Mark records a later stage of an open entry,
// reached by its key or by an alias (a second id the work is known by further on). Only the first
// time of each stage of an entry counts. The table is bounded: the oldest entry, and the oldest
// alias, make room for new ones, so a long run keeps only its recent work.
//
// Times are the engine's real time since start-up, read at the mark. Nothing is logged. Main
// thread only. One trace is current per runtime; a new runtime starts with an empty one and no sink.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class StageTrace {
 public:
  // Told every stage recorded, at once: the entry's key, the stage's name and its time.
  using Sink = std::function<void(const std::string& key, const std::string& stage, double seconds)>;
  struct Stage {
    std::string name;
    double seconds = 0;
  };

  static constexpr size_t kDefaultEntries = 64;
  // More stages than this in one entry are not recorded.
  static constexpr size_t kMaxStagesPerEntry = 32;

  explicit StageTrace(size_t maxEntries = kDefaultEntries);

  // Opens the key's entry, if it is not open yet, and records its first stage. True when the
  // stage was recorded (not seen before for this key). An empty key is ignored.
  bool Start(std::string_view key, std::string_view stage, double seconds);
  // Records a stage of the entry the key (or its alias) belongs to. An unknown key is ignored.
  bool Mark(std::string_view key, std::string_view stage, double seconds);
  // From now on, marks under `alias` go to the entry of `key`. Empty names and an alias that is
  // the key itself are ignored; a later alias of the same name replaces the earlier one.
  void Alias(std::string_view alias, std::string_view key);

  // The current engine's real time since start-up; 0 without an engine.
  static double Now();
  // The same with the current engine's clock; nothing happens without an engine.
  static void StartNow(std::string_view key, std::string_view stage);
  static void MarkNow(std::string_view key, std::string_view stage);
  static void AliasNow(std::string_view alias, std::string_view key) { Current().Alias(alias, key); }

  // The stages of the key's entry in the order they were recorded; empty when it is not open.
  std::vector<Stage> Stages(std::string_view key) const;
  std::optional<double> Find(std::string_view key, std::string_view stage) const;
  // The open entries' keys, oldest first.
  std::vector<std::string> Keys() const;
  size_t aliasCount() const { return aliases_.size(); }

  void SetSink(Sink sink) { sink_ = std::move(sink); }
  void Clear();

  static StageTrace& Current();

 private:
  bool Record(const std::string& key, std::string_view stage, double seconds);
  const std::string* Resolve(std::string_view key) const;

  size_t maxEntries_;
  std::map<std::string, std::vector<Stage>, std::less<>> entries_;
  std::deque<std::string> order_;
  std::map<std::string, std::string, std::less<>> aliases_;
  std::deque<std::string> aliasOrder_;
  Sink sink_;
};

}  // namespace engine
