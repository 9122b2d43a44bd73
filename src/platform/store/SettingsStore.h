// The stored settings: small named values (integers and texts, such as "FirstOpen") that outlive
// the run. A value of another type than asked for reads as the default. A write that fails is
// logged by the database and reported with false. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/store/KeyValueDatabase.h"

namespace engine {

class SettingsStore {
 public:
  explicit SettingsStore(std::shared_ptr<KeyValueDatabase> database);

  bool HasKey(std::string_view key) const;
  int GetInt(std::string_view key, int defaultValue = 0) const;
  bool SetInt(std::string_view key, int value);
  std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;
  bool SetString(std::string_view key, std::string_view value);

  KeyValueDatabase& database() const { return *database_; }

 private:
  std::shared_ptr<KeyValueDatabase> database_;
};

}  // namespace engine
