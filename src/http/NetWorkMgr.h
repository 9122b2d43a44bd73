// The backend API's single point of contact: one request operation per endpoint and one static
// event per result. For now it holds the speech-settings endpoint only. Main thread only.
#pragma once

#include <optional>

#include "foundation/ComponentSingleton.h"
#include "http/VoiceConfData.h"
#include "platform/Event.h"

namespace HttpMessage {

class NetWorkMgr : public Tool::Util::ComponentSingleton<NetWorkMgr> {
 public:
  // The speech settings arrived; an empty value when the reply carried none.
  inline static engine::StaticEvent<void(const std::optional<VoiceConfData>&)> GetVoiceConfAction;

  // The request for the speech settings. It sends nothing, so the configured settings stay in use
  // until a GetVoiceConfAction brings others.
  void GetVoiceConf();
  // How often the speech settings were asked for (the request sends nothing, so this is what a
  // caller's asking leaves behind).
  int voiceConfRequests = 0;
};

}  // namespace HttpMessage
