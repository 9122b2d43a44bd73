// The configuration a host hands to a runtime: folders, service addresses and accounts, the extra
// CA file, the device model and the audio output. Set once when the runtime is created; read on the
// main thread. A value that was not configured is empty.
#pragma once

#include <optional>
#include <string>

namespace engine {

struct RuntimeSettingsData {
  std::optional<std::string> streamingAssetsDir;
  std::optional<std::string> dataDir;
  std::optional<std::string> ttsUrl;
  std::optional<std::string> ttsAppId;
  std::optional<std::string> ttsApiKey;
  std::optional<std::string> ttsApiSecret;
  std::optional<std::string> feedbackUrl;
  std::optional<std::string> storeUrl;
  std::optional<std::string> caFile;
  std::optional<std::string> deviceModel;
  std::optional<std::string> audioOutput;
  std::optional<std::string> audioFolder;
};

class RuntimeSettings {
 public:
  static const RuntimeSettingsData& Get();
  static void Set(RuntimeSettingsData data);
};

}  // namespace engine
