#include "StandIns.h"

#include "InboundEnvelope.h"
#include "backend/BackendApi.h"
#include "conversation/ConversationServer.h"
#include "speech/SpeechService.h"

namespace runner {
namespace {

// A random text of hex digits, for the made-up speech account.
std::string RandomHex(size_t length) {
  std::string text;
  while (text.size() < length) {
    for (char c : InboundEnvelope::NewId()) {
      if (c != '-' && text.size() < length) text += c;
    }
  }
  return text;
}

}  // namespace

StandIns::StandIns(const RunnerOptions& options) {
  services_ = {options.wsUrl, options.ttsUrl, options.backendUrl, options.ttsAppId, options.ttsApiKey, options.ttsApiSecret};
  if (services_.wsUrl.empty()) {
    standins::ConversationServer::Options o;
    o.llmUrl = options.llmUrl;
    o.llmModel = options.llmModel;
    o.llmApiKey = options.llmApiKey;
    conversation_ = std::make_unique<standins::ConversationServer>(o);
    services_.wsUrl = conversation_->Url();
    llm_ = options.llmUrl.empty() ? "built-in answers"
                                  : "answers from " + options.llmUrl + (options.llmModel.empty() ? "" : " (" + options.llmModel + ")");
  }
  if (services_.ttsUrl.empty()) {
    standins::SpeechService::Options o;
    o.appId = RandomHex(8);
    o.apiKey = RandomHex(32);
    o.apiSecret = RandomHex(32);
    speech_ = std::make_unique<standins::SpeechService>(o);
    services_.ttsUrl = speech_->Url();
    services_.ttsAppId = o.appId;
    services_.ttsApiKey = o.apiKey;
    services_.ttsApiSecret = o.apiSecret;
  }
  if (services_.backendUrl.empty()) {
    backend_ = std::make_unique<standins::BackendApi>();
    services_.backendUrl = backend_->BaseUrl();
  }
}

StandIns::~StandIns() {
  // The layer is gone by now; the servers close their connections and threads.
  if (conversation_) conversation_->Stop();
  if (speech_) speech_->Stop();
  if (backend_) backend_->Stop();
}

std::vector<std::string> StandIns::Notes() const {
  return {
      "conversation " + services_.wsUrl + (conversation_ ? " (stand-in, " + llm_ + ")" : ""),
      "speech " + services_.ttsUrl + (speech_ ? " (stand-in, espeak-ng)" : ""),
      "backend " + services_.backendUrl + (backend_ ? " (stand-in)" : ""),
  };
}

Runner::StandInHooks StandIns::Hooks() {
  Runner::StandInHooks hooks;
  if (!conversation_) return hooks;
  auto* server = conversation_.get();
  hooks.sendItem = [server](std::string_view kind) { return server->SendItem(kind); };
  hooks.itemKinds = standins::ConversationServer::ItemKinds();
  return hooks;
}

}  // namespace runner
