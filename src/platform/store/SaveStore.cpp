#include "platform/store/SaveStore.h"

#include <utility>

namespace engine {

SaveStore::SaveStore(std::shared_ptr<KeyValueDatabase> database) : database_(std::move(database)) {}

bool SaveStore::HasKey(std::string_view key) const { return database_->Has(KeyValueDatabase::Table::Save, key); }

std::optional<std::string> SaveStore::Get(std::string_view key) const {
  return database_->GetText(KeyValueDatabase::Table::Save, key);
}

bool SaveStore::Set(std::string_view key, std::string_view value) {
  return database_->SetText(KeyValueDatabase::Table::Save, key, value);
}

}  // namespace engine
