#include "platform/RuntimeSettings.h"

#include "platform/ResetList.h"

namespace engine {
namespace {
Resettable<RuntimeSettingsData> g_settings{RuntimeSettingsData{}};
}

const RuntimeSettingsData& RuntimeSettings::Get() { return g_settings.get(); }
void RuntimeSettings::Set(RuntimeSettingsData data) { g_settings = std::move(data); }

}  // namespace engine
