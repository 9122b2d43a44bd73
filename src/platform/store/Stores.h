// The persisted stores of the running app: the save store and the stored settings, both in the one
// database of the configured data folder, opened on first use (in memory when no data folder is
// configured). A new runtime closes them and opens them again. Main thread only.
#pragma once

#include "platform/store/SaveStore.h"
#include "platform/store/SettingsStore.h"

namespace engine {

class Stores {
 public:
  static SaveStore& Save();
  static SettingsStore& Settings();
};

}  // namespace engine
