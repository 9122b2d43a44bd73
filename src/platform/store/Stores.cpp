#include "platform/store/Stores.h"

#include <memory>

#include "platform/ResetList.h"
#include "platform/RuntimeSettings.h"

namespace engine {
namespace {

struct Open {
  std::shared_ptr<KeyValueDatabase> database;
  std::unique_ptr<SaveStore> save;
  std::unique_ptr<SettingsStore> settings;
};

Open& State() {
  static Open open;
  static const bool registered = [] {
    ResetList::Add([] { State() = Open{}; });
    return true;
  }();
  (void)registered;
  if (!open.database) {
    const auto& folder = RuntimeSettings::Get().dataDir;
    open.database = folder && !folder->empty() ? KeyValueDatabase::OpenInFolder(*folder)
                                               : KeyValueDatabase::Open(":memory:");
    open.save = std::make_unique<SaveStore>(open.database);
    open.settings = std::make_unique<SettingsStore>(open.database);
  }
  return open;
}

}  // namespace

SaveStore& Stores::Save() { return *State().save; }
SettingsStore& Stores::Settings() { return *State().settings; }

}  // namespace engine
