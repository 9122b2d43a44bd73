// The main scene on a manual clock (no bundles) with an avatar stand-in: a node with an animator
// on a state machine built by hand from the parameters a test names, the animation controller
// beside it, and an eye controller as the virtual human controller's eyes. The variant draws are
// fixed by the test: each draw's range is recorded and answered from a list.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "avatar/HelloBehaviour.h"
#include "avatar/RandomDraw.h"
#include "avatar/VessaAnimatorController.h"
#include "avatar/VirtualHumanMgr.h"
#include "bridge/ProjectData.h"
#include "host/MainScene.h"
#include "platform/HostLink.h"
#include "platform/RuntimeSettings.h"
#include "platform/anim/Animator.h"
#include "platform/anim/StateMachine.h"
#include "platform/mesh/EyeController.h"
#include "support/LogCapture.h"
#include "support/TestEngine.h"

namespace avatar_test {

using Kind = engine::ParameterKind;
using Param = engine::StateMachineParameter;
using Range = std::pair<int, int>;

// A machine with the given parameters and one state without a clip.
inline std::shared_ptr<engine::StateMachine> Machine(std::vector<Param> parameters) {
  auto machine = std::make_shared<engine::StateMachine>("vessa_ani");
  machine->parameters = std::move(parameters);
  engine::StateMachine::State idle;
  idle.name = "Idle";
  machine->states.push_back(idle);
  return machine;
}

// Idle plus one action state without a clip (one second long) carrying the action behaviour:
// entered when `trigger` fires, left back to idle at its end.
inline std::shared_ptr<engine::StateMachine> ActionMachine(const std::string& trigger, const std::string& stateName) {
  auto machine = Machine({{"idle", Kind::Bool}, {"speak", Kind::Int}, {trigger, Kind::Trigger}});
  engine::StateMachine::State action;
  action.name = stateName;
  action.loop = false;
  action.behaviours = {HelloBehaviour::kName};
  machine->states.push_back(action);
  engine::StateMachine::Transition in;
  in.from = 0;
  in.to = 1;
  in.conditions = {{trigger, engine::StateMachine::Condition::Mode::If, 0}};
  in.duration = 0;
  engine::StateMachine::Transition out;
  out.from = 1;
  out.to = 0;
  out.exitTime = 1.0f;
  out.duration = 0;
  machine->transitions = {in, out};
  return machine;
}

// Every state and mood parameter, each state of the given kind, moods boolean.
inline std::vector<Param> AllParameters(Kind stateKind) {
  std::vector<Param> out;
  for (int i = 1; i <= static_cast<int>(AnimationState::guanxin); ++i) {
    const auto state = static_cast<AnimationState>(i);
    const bool variants = state == AnimationState::speak || state == AnimationState::idleAction;
    out.push_back({std::string(AnimationStateName(state)), variants ? Kind::Int : stateKind});
  }
  for (const char* mood : {"nomood", "angry", "positive", "negative"}) out.push_back({mood, Kind::Bool});
  return out;
}

struct AnimationRig : ::testing::Test {
  test::LogCapture log;
  std::filesystem::path dataDir;
  std::unique_ptr<test::TestEngine> t;
  std::shared_ptr<const engine::StateMachine> machine;
  engine::Node* body = nullptr;
  engine::EyeController* eyes = nullptr;
  // The ranges asked for, in order, and the answers still to give (the range's minimum when
  // none is left).
  std::vector<Range> ranges;
  std::deque<int> draws;

  void SetUp() override {
    dataDir = std::filesystem::temp_directory_path() /
              ("vessa-anim-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dataDir);
    std::filesystem::create_directories(dataDir);
  }
  void TearDown() override {
    t.reset();
    engine::HostLink::SetSender({});
    std::filesystem::remove_all(dataDir);
  }

  // A fresh app start on the same data folder: the main scene, then (with a machine) the avatar
  // stand-in, and the first frame.
  void Start(std::shared_ptr<const engine::StateMachine> stateMachine) {
    t.reset();
    t = std::make_unique<test::TestEngine>();
    engine::RuntimeSettingsData settings;
    settings.dataDir = dataDir.string();
    engine::RuntimeSettings::Set(settings);
    engine::HostLink::SetSender([](const std::string&) {});
    RandomDraw::SetSource([this](int min, int max) {
      ranges.emplace_back(min, max);
      if (draws.empty()) return min;
      const int n = draws.front();
      draws.pop_front();
      return n;
    });
    host::MainScene::Build(t->engine());
    machine = std::move(stateMachine);
    body = nullptr;
    eyes = nullptr;
    if (machine) {
      body = t->engine().CreateNode("vessa_body");
      body->AddComponent<engine::Animator>()->SetController(machine);
      body->AddComponent<VessaAnimatorController>();
      eyes = t->engine().CreateNode("Face", body)->AddComponent<engine::EyeController>();
      human().avatarEyes = eyes;
    }
    t->Frame();
  }
  void Start(std::vector<Param> parameters) { Start(Machine(std::move(parameters))); }

  VirtualHumanMgr& human() { return *VirtualHumanMgr::Instance(); }
  VessaAnimatorController& controller() { return *VessaAnimatorController::Instance(); }
  engine::Animator& animator() { return *body->GetComponent<engine::Animator>(); }
  ProjectData& data() { return *ProjectData::Instance(); }

  // A parameter's value as a number: a boolean or a set trigger is 1, an integer its value; -1
  // when the machine has no such parameter.
  int Value(std::string_view name) {
    for (const auto& p : machine->parameters) {
      if (p.name != name) continue;
      switch (p.kind) {
        case Kind::Bool:
          return animator().GetBool(name) ? 1 : 0;
        case Kind::Int:
          return animator().GetInteger(name);
        case Kind::Trigger:
          return animator().IsTriggerSet(name) ? 1 : 0;
      }
    }
    return -1;
  }
  int Value(AnimationState state) { return Value(AnimationStateName(state)); }
  // The parameters that are not at their defaults, by name.
  std::vector<std::string> Written() {
    std::vector<std::string> out;
    for (const auto& p : machine->parameters) {
      if (Value(p.name) != 0) out.push_back(p.name);
    }
    return out;
  }

  static void ClipStarts() { VirtualHumanMgr::SpeakAniIsPlayAction.Raise(true); }
  static void ClipStops() { VirtualHumanMgr::SpeakAniIsPlayAction.Raise(false); }
};

}  // namespace avatar_test
