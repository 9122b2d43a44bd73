// The reply scene with the overlay screens on a test node (the screens' own scene comes with their
// widgets), the screen names raised with the show event, and the speech the items asked for.
#pragma once

#include <string>
#include <vector>

#include <boost/json.hpp>

#include "ReplyFixture.h"
#include "platform/Event.h"
#include "screens/ChatUIForms.h"
#include "screens/GuideUIForms.h"
#include "screens/OptionalDishesUIForms.h"
#include "screens/SilentUIForms.h"
#include "screens/TaskRecommendUIForms.h"
#include "screens/UIMgr.h"
#include "speech/TTSCore.h"

struct ScreenFixture : ReplyFixture {
  std::vector<std::string> raised;
  engine::Subscription raisedSub;

  ScreenFixture() {
    engine::Node* node = t->engine().CreateNode("TestScreens");
    node->AddComponent<GuideUIForms>();
    node->AddComponent<ChatUIForms>();
    node->AddComponent<TaskRecommendUIForms>();
    node->AddComponent<SilentUIForms>();
    node->AddComponent<OptionalDishesUIForms>();
    raisedSub = UIMgr::ShowUIFormsAction.Subscribe([this](const std::string& name) { raised.push_back(name); });
    t->Frame();
  }

  GuideUIForms& guide() { return *GuideUIForms::Instance(); }
  ChatUIForms& chat() { return *ChatUIForms::Instance(); }
  TaskRecommendUIForms& tasks() { return *TaskRecommendUIForms::Instance(); }
  SilentUIForms& silent() { return *SilentUIForms::Instance(); }
  OptionalDishesUIForms& dishes() { return *OptionalDishesUIForms::Instance(); }
  WebTTS::TTSCore& tts() { return *WebTTS::TTSCore::Instance(); }

  // The latest screen speech (a request waiting for the open speech connection, or the one sent).
  std::string ScreenSpeech() { return tts().TempttsText().empty() ? tts().ttstext : tts().TempttsText(); }
  // The chat speech asked for, in order.
  const std::vector<std::string>& ChatSpeech() { return tts().TtsTextList(); }

  // The page events ("event_id") the host was sent.
  std::vector<std::string> PageEvents() const {
    std::vector<std::string> out;
    for (const auto& envelope : sent) {
      const auto message = boost::json::parse(envelope).as_object();
      if (message.at("action").as_string() != "open_native_page") continue;
      const auto page = boost::json::parse(message.at("data").as_string()).as_object();
      if (page.at("pageName").as_string() == "event_id") out.emplace_back(page.at("data").as_string());
    }
    return out;
  }
};
