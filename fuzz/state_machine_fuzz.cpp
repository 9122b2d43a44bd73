// Arbitrary text read as an animation state machine. Whatever Parse accepts must be whole: every
// index in range, every condition on a parameter of a fitting kind, numbers finite and not
// negative. An accepted machine then runs for a few frames on an animator over a small skeleton,
// with its parameters written from the input's bytes, so transitions, cross-fades and sampling see
// what the decoder lets through.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Node.h"
#include "platform/anim/Animator.h"
#include "platform/anim/StateMachine.h"
#include "support/TestEngine.h"

namespace {

using engine::AnimatedProperty;
using engine::AnimationClipAsset;
using engine::ParameterKind;
using engine::StateMachine;

void Fail(const char* why) {
  std::fprintf(stderr, "accepted machine is not whole: %s\n", why);
  std::abort();
}

std::shared_ptr<const AnimationClipAsset> MakeClip(std::string name, float length, float sign) {
  auto clip = std::make_shared<AnimationClipAsset>(std::move(name));
  clip->length = length;
  clip->curves.push_back({"hips", AnimatedProperty::Position, "", {0, length}, {0, 0, 0, sign, 2 * sign, 0}});
  clip->curves.push_back({"hips/spine", AnimatedProperty::Rotation, "", {0, length / 2, length},
                          {0, 0, 0, 1, 0, 0.7071f, 0, 0.7071f, 0, 0, 0, -1}});
  clip->curves.push_back({"hips/face", AnimatedProperty::BlendShape, "smile", {0}, {sign}});
  return clip;
}

std::shared_ptr<const AnimationClipAsset> Lookup(std::string_view name) {
  static const auto idle = MakeClip("idle", 1, 1);
  static const auto wave = MakeClip("wave", 0.5f, -1);
  static const auto empty = std::make_shared<AnimationClipAsset>("empty");
  if (name == "idle") return idle;
  if (name == "wave") return wave;
  if (name == "empty") return empty;
  return nullptr;
}

void Check(const StateMachine& m) {
  if (m.states.empty() || m.states.size() > StateMachine::kMaxStates) Fail("state count");
  if (m.parameters.size() > StateMachine::kMaxParameters) Fail("parameter count");
  if (m.transitions.size() > StateMachine::kMaxTransitions) Fail("transition count");
  if (m.defaultState < 0 || static_cast<size_t>(m.defaultState) >= m.states.size()) Fail("default state");
  for (const auto& s : m.states) {
    if (!std::isfinite(s.speed) || s.speed < 0) Fail("speed");
    if (m.StateIndex(s.name) < 0) Fail("state name");
  }
  bool anyDone = false;
  for (const auto& t : m.transitions) {
    if (t.from >= 0) anyDone = true;
    if (t.from < 0 && anyDone) Fail("an Any transition after a state's own");
    if (t.from >= static_cast<int>(m.states.size()) || t.to < 0 || t.to >= static_cast<int>(m.states.size())) {
      Fail("transition states");
    }
    if (!std::isfinite(t.duration) || t.duration < 0) Fail("duration");
    if (t.exitTime && (!std::isfinite(*t.exitTime) || *t.exitTime < 0)) Fail("exit time");
    if (t.conditions.empty() && !t.exitTime) Fail("a transition that can never be told apart");
    for (const auto& c : t.conditions) {
      const int p = m.ParameterIndex(c.parameter);
      if (p < 0) Fail("condition parameter");
      const ParameterKind kind = m.parameters[p].kind;
      using Mode = StateMachine::Condition::Mode;
      const bool fits = c.mode == Mode::If      ? kind != ParameterKind::Int
                        : c.mode == Mode::IfNot ? kind == ParameterKind::Bool
                                                : kind == ParameterKind::Int;
      if (!fits) Fail("condition mode");
    }
  }
}

struct Scene {
  Scene() {
    engine::Log::SetEnabled(false);
    root = test.engine().CreateNode("body");
    engine::Node* hips = test.engine().CreateNode("hips", root);
    test.engine().CreateNode("spine", hips);
    test.engine().CreateNode("face", hips);
    animator = root->AddComponent<engine::Animator>();
    test.Frame();
  }
  test::TestEngine test;
  engine::Node* root;
  engine::Animator* animator;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scene scene;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto machine = StateMachine::Parse(text, "fuzz", Lookup);
  if (!machine) return 0;
  Check(*machine);
  engine::Animator& animator = *scene.animator;
  animator.SetController(machine);
  // The input's own bytes pick the parameter values and frame lengths.
  for (size_t frame = 0; frame < 8; ++frame) {
    for (size_t p = 0; p < machine->parameters.size() && p < 16; ++p) {
      const uint8_t byte = data[(frame * 16 + p) % size];
      const auto& parameter = machine->parameters[p];
      switch (parameter.kind) {
        case ParameterKind::Bool: animator.SetBool(parameter.name, byte & 1); break;
        case ParameterKind::Int: animator.SetInteger(parameter.name, static_cast<int>(byte % 8) - 2); break;
        case ParameterKind::Trigger:
          if (byte & 2) animator.SetTrigger(parameter.name);
          break;
      }
    }
    scene.test.Advance(0.05 * (data[frame % size] % 8));
    const int state = animator.currentState();
    if (state < 0 || static_cast<size_t>(state) >= machine->states.size()) Fail("animator state");
  }
  animator.SetController(nullptr);
  return 0;
}
