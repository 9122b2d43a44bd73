#include "platform/store/SettingsStore.h"

#include <utility>

namespace engine {

namespace {
constexpr auto kTable = KeyValueDatabase::Table::Settings;
}

SettingsStore::SettingsStore(std::shared_ptr<KeyValueDatabase> database) : database_(std::move(database)) {}

bool SettingsStore::HasKey(std::string_view key) const { return database_->Has(kTable, key); }

int SettingsStore::GetInt(std::string_view key, int defaultValue) const {
  const auto value = database_->GetInteger(kTable, key);
  // SetInt never writes a value outside int; such a value was not written as one.
  if (!value || !std::in_range<int>(*value)) return defaultValue;
  return static_cast<int>(*value);
}

bool SettingsStore::SetInt(std::string_view key, int value) { return database_->SetInteger(kTable, key, value); }

std::string SettingsStore::GetString(std::string_view key, std::string_view defaultValue) const {
  auto value = database_->GetText(kTable, key);
  return value ? std::move(*value) : std::string(defaultValue);
}

bool SettingsStore::SetString(std::string_view key, std::string_view value) {
  return database_->SetText(kTable, key, value);
}

}  // namespace engine
