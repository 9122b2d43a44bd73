// The key-value save store: named values that outlive the run, such as the stored profile map.
// Values are text; any value the JSON mapper knows (a map of text to text, a record) can be kept as
// its JSON text. A write that fails is logged by the database and reported with false; the caller
// keeps its own copy and writes again next time. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Log.h"
#include "platform/json/Json.h"
#include "platform/store/KeyValueDatabase.h"

namespace engine {

class SaveStore {
 public:
  explicit SaveStore(std::shared_ptr<KeyValueDatabase> database);

  bool HasKey(std::string_view key) const;
  // Empty when the key is absent (or the store cannot be read, which is logged).
  std::optional<std::string> Get(std::string_view key) const;
  bool Set(std::string_view key, std::string_view value);

  template <class T>
  bool SetValue(std::string_view key, const T& value) {
    return Set(key, Json::ToJson(value));
  }
  // False when the key is absent, or when its text does not read as T (logged); `out` is then
  // unchanged.
  template <class T>
  bool GetValue(std::string_view key, T& out) const {
    const auto text = Get(key);
    if (!text) return false;
    std::string error;
    if (Json::FromJson(*text, out, &error)) return true;
    Log::Error("The stored value \"" + std::string(key) + "\" cannot be read: " + error);
    return false;
  }

  KeyValueDatabase& database() const { return *database_; }

 private:
  std::shared_ptr<KeyValueDatabase> database_;
};

}  // namespace engine
