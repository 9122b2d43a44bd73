// The platform's share of a runtime's configuration: the app's folders, the extra CA file and the
// device model. Set once when the runtime is created; read on the main thread. A value that was not
// configured is empty.
#pragma once

#include <optional>
#include <string>

namespace engine {

struct RuntimeSettingsData {
  std::optional<std::string> streamingAssetsDir;
  std::optional<std::string> dataDir;
  std::optional<std::string> caFile;
  std::optional<std::string> deviceModel;
};

class RuntimeSettings {
 public:
  static const RuntimeSettingsData& Get();
  static void Set(RuntimeSettingsData data);
};

}  // namespace engine
