// The speech queue inside the whole main scene, in chat mode with the chat sound on: the real
// controller's voice-end handler moves the queue on. Envelopes go in as the host sends them and
// stream chunks as the conversation socket receives them.
#pragma once

#include <string>

#include <boost/json.hpp>

#include "SpeechFixture.h"
#include "avatar/VirtualHumanMgr.h"
#include "bridge/ProjectData.h"
#include "conversation/WebSocketClient.h"
#include "host/MainScene.h"

struct MainSceneSpeechFixture : SpeechFixture {
  void SetUp() override {
    chatMode = false;  // the controller's own handler moves the queue on
    host::MainScene::Build(t->engine(), Settings());
    engine::AudioOutput::SetCurrent(output);
    t->Frame();
    ProjectData::Instance()->UserToken("tok-main-scene");
    VirtualHumanMgr::Instance()->IsChat(true);
    VirtualHumanMgr::isCanSendNativeLLMText = true;
    Host("send_mute_status", "2");  // the chat sound starts muted
  }
  void Host(const std::string& action, const std::string& payload) {
    boost::json::object o{{"action", action}, {"data", payload}};
    ProjectData::Instance()->ReceiveFromHost(boost::json::serialize(o));
  }
  // One "LLM文本" chunk of stream `id` in a reply of its own.
  void Chunk(const std::string& content, bool isStart, bool isEnd, const std::string& id = "s1") {
    boost::json::object data{{"id", id}, {"content", content}, {"isStart", isStart}, {"isEnd", isEnd}};
    boost::json::object item{{"type", "LLM文本"}, {"data", data}};
    boost::json::object frame{{"msgType", 3}, {"msgData", boost::json::array{item}}};
    WebSocketClient::Instance()->HandleText(boost::json::serialize(frame));
  }
};
