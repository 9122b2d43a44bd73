/*
 * Runs one state machine on a node tree. SetController builds a fresh Impl from the machine,
 * merges the curves of its clips into shared channels and enters the default state. Each Update
 * then advances the clocks, fires at most one transition, ends a finished fade and writes the pose
 * to the nodes. Behaviour callbacks run inside Enter and Exit and may call SetController, so
 * Enter, Exit, Fire and Update hold on to the Impl they began with and stop once impl_ is another.
 * machine_ and impl_ belong together, since the indices in one refer to the lists of the other.
 */
#include "platform/anim/Animator.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"
#include "platform/Handle.h"
#include "platform/Log.h"
#include "platform/Node.h"
#include "platform/assets/ComponentRegistry.h"
#include "platform/mesh/SkinnedMesh.h"

namespace engine {

namespace {

using Mode = StateMachine::Condition::Mode;

// Normalised spherical interpolation along the shorter arc; nearly parallel rotations fall back to
// a normalised linear blend, where slerp's division would lose precision.
Quat Slerp(Quat a, Quat b, float t) {
  float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  // q and -q are the same rotation, so flipping b when the dot product is negative picks the
  // shorter of the two arcs.
  if (dot < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    dot = -dot;
  }
  float wa = 1 - t, wb = t;
  if (dot < 0.9995f) {
    const float angle = std::acos(std::min(dot, 1.0f));
    const float sine = std::sin(angle);
    wa = std::sin((1 - t) * angle) / sine;
    wb = std::sin(t * angle) / sine;
  }
  Quat q{wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w};
  const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  // Written as a negation so that a NaN length also ends here, as does a zero one, instead of
  // being divided by.
  if (!(length > 0)) return a;
  return {q.x / length, q.y / length, q.z / length, q.w / length};
}

// Ties a curve of a state's clip to the channel it drives. The curve is pointed to, not copied;
// the channel is an index because the channel list still grows, and may move, while bindings are
// made.
struct Binding {
  const AnimationCurve* curve;
  size_t channel;
};

size_t Width(AnimatedProperty property) { return AnimationClipAsset::ValuesPerKey(property); }

// The curve's value at `time` (seconds into the clip), clamped to its first and last keys.
void SampleCurve(const AnimationCurve& curve, float time, float* out) {
  const size_t width = Width(curve.property);
  const size_t keys = curve.times.size();
  // Without keys, or with fewer values than the keys call for, `out` is left as it was.
  if (keys == 0 || curve.values.size() < keys * width) return;
  if (keys == 1 || time <= curve.times.front()) {
    std::copy_n(curve.values.data(), width, out);
    return;
  }
  if (time >= curve.times.back()) {
    std::copy_n(curve.values.data() + (keys - 1) * width, width, out);
    return;
  }
  // The key times must ascend. The two early returns above leave only times strictly between the
  // first and last key, so `next` is at least 1 and at most keys - 1. With keys at 0, 1 and 3 and
  // time 2, next is 2, prev is 1, span is 2 and t is 0.5.
  const size_t next = static_cast<size_t>(std::upper_bound(curve.times.begin(), curve.times.end(), time) -
                                          curve.times.begin());
  const size_t prev = next - 1;
  const float span = curve.times[next] - curve.times[prev];
  const float t = span > 0 ? (time - curve.times[prev]) / span : 0;
  const float* p = curve.values.data() + prev * width;
  const float* n = curve.values.data() + next * width;
  // Blending the four numbers one by one would not keep a rotation at unit length, so rotations go
  // through Slerp.
  if (curve.property == AnimatedProperty::Rotation) {
    const Quat q = Slerp({p[0], p[1], p[2], p[3]}, {n[0], n[1], n[2], n[3]}, t);
    out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
    return;
  }
  for (size_t i = 0; i < width; ++i) out[i] = p[i] + (n[i] - p[i]) * t;
}

// The result is above zero, so the divisions that turn seconds into normalised time are defined
// for a state without a clip too.
double ClipLength(const StateMachine::State& state) {
  return state.clip && state.clip->length > 0 ? state.clip->length : 1.0;
}

}  // namespace

// One property of one node some clip of the machine animates, with the values the frame blends.
struct Animator::Channel {
  std::string path;
  AnimatedProperty property = AnimatedProperty::Position;
  std::string blendShape;
  Handle<Node> node;
  float from[4] = {0, 0, 0, 1};  // the value at the start of the cross-fade
  float a[4] = {0, 0, 0, 1};     // the leaving state's sample
  float b[4] = {0, 0, 0, 1};     // the playing state's sample
  // Tell which of the two states animates this property in the current frame. Pose clears both
  // before it samples, and falls back to `from` for the side that has no sample.
  bool hasA = false;
  bool hasB = false;
};

// Everything that changes while a machine runs. SetController replaces it as a whole, so comparing
// the pointer is enough to notice that a callback has changed the controller.
struct Animator::Impl {
  struct StateData {
    std::vector<Binding> bindings;
    std::vector<std::unique_ptr<StateBehaviour>> behaviours;
  };

  std::vector<int> values;  // per parameter: bool and trigger 0 or 1, int as it is
  std::vector<Channel> channels;
  std::vector<StateData> states;
  std::vector<std::string> warned;
  int current = -1;
  int previous = -1;  // the state cross-fading out, or -1
  double time = 0;    // seconds into the current state, speed applied
  double previousTime = 0;
  // Counts plain frame time, without the speed of either state.
  double fadeElapsed = 0;
  double fadeDuration = 0;
};

Animator::Animator() : impl_(std::make_shared<Impl>()) {}

// A copy takes over the machine only: parameter values, the playing state and a running fade are
// not copied, and the default state is entered anew, with new behaviour instances.
Animator::Animator(const Animator& other) : CloneableComponent<Animator>(other) { SetController(other.machine_); }

void Animator::SetController(std::shared_ptr<const StateMachine> machine) {
  // A fresh state; callbacks still running on the old one see impl_ change and stop.
  auto impl = std::make_shared<Impl>();
  impl_ = impl;
  machine_ = std::move(machine);
  // A machine without states is kept, but `current` stays -1 and Update does nothing.
  if (!machine_ || machine_->states.empty()) return;
  impl->values.assign(machine_->parameters.size(), 0);
  impl->states.resize(machine_->states.size());
  std::vector<std::string> unknown;
  for (size_t s = 0; s < machine_->states.size(); ++s) {
    const StateMachine::State& state = machine_->states[s];
    Impl::StateData& data = impl->states[s];
    if (state.clip) {
      for (const AnimationCurve& curve : state.clip->curves) {
        if (Width(curve.property) == 0) continue;
        size_t c = 0;
        // Curves of different clips that animate the same property of the same node share one
        // channel; that is how Pose finds the two values it has to blend. The blend shape name is
        // part of the key because one node can have several shapes.
        while (c < impl->channels.size() &&
               !(impl->channels[c].path == curve.path && impl->channels[c].property == curve.property &&
                 impl->channels[c].blendShape == curve.blendShape)) {
          ++c;
        }
        if (c == impl->channels.size()) {
          Channel channel;
          channel.path = curve.path;
          channel.property = curve.property;
          channel.blendShape = curve.blendShape;
          impl->channels.push_back(std::move(channel));
        }
        data.bindings.push_back({&curve, c});
      }
    }
    for (const std::string& name : state.behaviours) {
      // Instances are made per state, so two states naming the same behaviour do not share one. An
      // unregistered name is logged once per call, however many states use it.
      if (auto behaviour = StateBehaviour::Make(name)) {
        data.behaviours.push_back(std::move(behaviour));
      } else if (std::find(unknown.begin(), unknown.end(), name) == unknown.end()) {
        unknown.push_back(name);
        Log::Error(Where() + "no state behaviour \"" + name + "\" is registered; skipped");
      }
    }
  }
  // Comes last because OnStateEnter may call back into this animator, which needs the values,
  // channels and states filled by then.
  Enter(machine_->defaultState);
}

const std::vector<StateMachineParameter>& Animator::parameters() const {
  static const std::vector<StateMachineParameter> kNone;
  return machine_ ? machine_->parameters : kNone;
}

std::string Animator::Where() const {
  return node() ? "Animator on \"" + node()->name() + "\": " : std::string("Animator: ");
}

// The pointer leads into impl_->values, so it must not be kept across SetController. On nullptr
// the setters do nothing and the getters give false or 0. The list of names already told is part
// of Impl, so a new controller starts with an empty one.
int* Animator::Parameter(std::string_view name, ParameterKind kind) const {
  const int index = machine_ ? machine_->ParameterIndex(name) : -1;
  if (index >= 0 && machine_->parameters[index].kind == kind) return &impl_->values[index];
  // Callers write the same names every frame, so each fault is told once.
  std::vector<std::string>& warned = impl_->warned;
  if (std::find(warned.begin(), warned.end(), name) != warned.end()) return nullptr;
  warned.emplace_back(name);
  // Indexed by the value of ParameterKind, so the order here must match the enum.
  static constexpr const char* kKindNames[] = {"a bool", "an int", "a trigger"};
  if (index < 0) {
    Log::Warning(Where() + "no parameter \"" + std::string(name) + "\"" + (machine_ ? "" : " (no controller)"));
  } else {
    Log::Warning(Where() + "parameter \"" + std::string(name) + "\" is not " +
                 kKindNames[static_cast<int>(kind)]);
  }
  return nullptr;
}

void Animator::SetBool(std::string_view name, bool value) {
  if (int* v = Parameter(name, ParameterKind::Bool)) *v = value ? 1 : 0;
}
void Animator::SetInteger(std::string_view name, int value) {
  if (int* v = Parameter(name, ParameterKind::Int)) *v = value;
}
void Animator::SetTrigger(std::string_view name) {
  if (int* v = Parameter(name, ParameterKind::Trigger)) *v = 1;
}
void Animator::ResetTrigger(std::string_view name) {
  if (int* v = Parameter(name, ParameterKind::Trigger)) *v = 0;
}
bool Animator::GetBool(std::string_view name) const {
  const int* v = Parameter(name, ParameterKind::Bool);
  return v && *v != 0;
}
int Animator::GetInteger(std::string_view name) const {
  const int* v = Parameter(name, ParameterKind::Int);
  return v ? *v : 0;
}
bool Animator::IsTriggerSet(std::string_view name) const {
  const int* v = Parameter(name, ParameterKind::Trigger);
  return v && *v != 0;
}

int Animator::currentState() const { return machine_ ? impl_->current : -1; }

const std::string& Animator::currentStateName() const {
  static const std::string kNone;
  const int state = currentState();
  return state >= 0 ? machine_->states[state].name : kNone;
}

// The time is not wrapped at the end of a loop: 3 seconds into a 2-second clip gives 1.5.
float Animator::normalizedTime() const {
  const int state = currentState();
  return state >= 0 ? static_cast<float>(impl_->time / ClipLength(machine_->states[state])) : 0.0f;
}

bool Animator::inTransition() const { return impl_->previous >= 0; }

// Sets the state and its clock before the callbacks, so that they see the new state as the current
// one. `keep` holds the behaviours alive while they run, even if one of them calls SetController;
// the remaining ones are then not called.
void Animator::Enter(int state) {
  Impl& impl = *impl_;
  impl.current = state;
  impl.time = 0;
  const std::shared_ptr<Impl> keep = impl_;
  auto& behaviours = impl.states[state].behaviours;
  for (size_t i = 0; i < behaviours.size() && impl_ == keep; ++i) behaviours[i]->OnStateEnter(*this, state);
}

// Works on `keep` throughout, for the same reason as Enter. `current` is still the state being
// left while these callbacks run.
void Animator::Exit(int state) {
  const std::shared_ptr<Impl> keep = impl_;
  auto& behaviours = keep->states[state].behaviours;
  for (size_t i = 0; i < behaviours.size() && impl_ == keep; ++i) behaviours[i]->OnStateExit(*this, state);
}

// All conditions must hold. An empty list holds too, which leaves the decision to the exit time
// alone.
bool Animator::ConditionsHold(const StateMachine::Transition& transition) const {
  for (const StateMachine::Condition& c : transition.conditions) {
    const int index = machine_->ParameterIndex(c.parameter);
    if (index < 0) return false;
    const int v = impl_->values[index];
    bool holds = false;
    switch (c.mode) {
      case Mode::If: holds = v != 0; break;
      case Mode::IfNot: holds = v == 0; break;
      case Mode::Equals: holds = v == c.value; break;
      case Mode::NotEquals: holds = v != c.value; break;
      case Mode::Greater: holds = v > c.value; break;
      case Mode::Less: holds = v < c.value; break;
    }
    if (!holds) return false;
  }
  return true;
}

// The first match in list order wins, so the order of the machine's transitions is their priority.
const StateMachine::Transition* Animator::PickTransition(double before, double now) const {
  const int current = impl_->current;
  const bool loop = machine_->states[current].loop;
  for (const StateMachine::Transition& t : machine_->transitions) {
    // A negative `from` stands for any state. While state 2 plays, transitions from 2 are tried,
    // and so are those from any state unless they lead to 2 itself.
    if (t.from >= 0 ? t.from != current : t.to == current) continue;
    if (t.exitTime) {
      const double mark = *t.exitTime;
      bool reached = false;
      if (loop && mark < 1) {
        // Within the current loop, or passed on the way into the next one during this frame.
        reached = now - std::floor(now) >= mark || std::floor(now - mark) > std::floor(before - mark);
      } else {
        // As the time is not wrapped, a mark of 2 on a looping clip waits for two full loops.
        reached = now >= mark;
      }
      if (!reached) continue;
    }
    if (ConditionsHold(t)) return &t;
  }
  return nullptr;
}

void Animator::Fire(const StateMachine::Transition& transition) {
  Impl& impl = *impl_;
  // Triggers are used up before the callbacks run, so one that OnStateExit or OnStateEnter sets
  // stays set for a later transition.
  for (const StateMachine::Condition& c : transition.conditions) {
    const int index = machine_->ParameterIndex(c.parameter);
    if (index >= 0 && machine_->parameters[index].kind == ParameterKind::Trigger) impl.values[index] = 0;
  }
  // The pose as it stands (a blend, when a cross-fade is cut short) is where the new fade starts.
  for (Channel& channel : impl.channels) Read(channel, channel.from);
  const int left = impl.current;
  // A transition without duration starts no fade. This also means that fadeDuration is above zero
  // whenever `previous` is set, which the division in Pose relies on.
  impl.previous = transition.duration > 0 ? left : -1;
  // Has to be saved before Enter sets the time back to 0, so that the leaving clip plays on from
  // where it was.
  impl.previousTime = impl.time;
  impl.fadeElapsed = 0;
  impl.fadeDuration = transition.duration;
  const std::shared_ptr<Impl> keep = impl_;
  Exit(left);
  // After a change of controller, `transition` may belong to a machine that no longer exists, so
  // its target must not be read.
  if (impl_ != keep) return;
  Enter(transition.to);
}

// The path is searched only while the handle yields no node. A node that is missing is therefore
// looked for again at each use, and one that turns up later starts to be animated.
Node* Animator::Resolve(Channel& channel) const {
  if (Node* n = channel.node.get()) return n;
  Node* found = channel.path.empty() ? node() : node()->Find(channel.path);
  channel.node = found;
  return found;
}

// Fills only as many values as the property has, and none when the node is missing, so `out` then
// keeps its earlier content. A blend shape that cannot be found reads as 0.
void Animator::Read(Channel& channel, float* out) const {
  Node* n = Resolve(channel);
  if (!n) return;
  switch (channel.property) {
    case AnimatedProperty::Position:
      out[0] = n->localPosition.x, out[1] = n->localPosition.y, out[2] = n->localPosition.z;
      break;
    case AnimatedProperty::Scale:
      out[0] = n->localScale.x, out[1] = n->localScale.y, out[2] = n->localScale.z;
      break;
    case AnimatedProperty::Rotation:
      out[0] = n->localRotation.x, out[1] = n->localRotation.y, out[2] = n->localRotation.z;
      out[3] = n->localRotation.w;
      break;
    case AnimatedProperty::BlendShape: {
      out[0] = 0;
      if (auto* skin = n->GetComponent<SkinnedMesh>()) {
        const int index = skin->BlendShapeIndex(channel.blendShape);
        if (index >= 0 && static_cast<size_t>(index) < skin->blendShapeWeights.size()) {
          out[0] = skin->blendShapeWeights[index];
        }
      }
      break;
    }
  }
}

void Animator::Write(Channel& channel, const float* value) const {
  Node* n = Resolve(channel);
  if (!n) return;
  switch (channel.property) {
    case AnimatedProperty::Position: n->localPosition = {value[0], value[1], value[2]}; break;
    case AnimatedProperty::Scale: n->localScale = {value[0], value[1], value[2]}; break;
    case AnimatedProperty::Rotation: n->localRotation = {value[0], value[1], value[2], value[3]}; break;
    case AnimatedProperty::BlendShape:
      if (auto* skin = n->GetComponent<SkinnedMesh>()) {
        skin->SetBlendShapeWeight(skin->BlendShapeIndex(channel.blendShape), value[0]);
      }
      break;
  }
}

void Animator::SampleState(int state, double time, bool intoTarget) const {
  const StateMachine::State& s = machine_->states[state];
  float at = 0;
  if (s.clip) {
    const double length = s.clip->length;
    double t = time;
    if (length > 0 && s.loop) {
      // A looping clip wraps: 5 seconds into a 2-second clip samples at 1. Otherwise the time is
      // clamped, so a clip that has ended holds its last pose.
      t = std::fmod(time, length);
    } else {
      t = std::clamp(time, 0.0, std::max(length, 0.0));
    }
    at = static_cast<float>(t);
  }
  for (const Binding& binding : impl_->states[state].bindings) {
    Channel& channel = impl_->channels[binding.channel];
    SampleCurve(*binding.curve, at, intoTarget ? channel.b : channel.a);
    (intoTarget ? channel.hasB : channel.hasA) = true;
  }
}

void Animator::Pose() const {
  Impl& impl = *impl_;
  for (Channel& channel : impl.channels) channel.hasA = channel.hasB = false;
  SampleState(impl.current, impl.time, true);
  // Without a fade, only the properties the current clip animates are written; the others keep
  // whatever value the node has.
  if (impl.previous < 0) {
    for (Channel& channel : impl.channels) {
      if (channel.hasB) Write(channel, channel.b);
    }
    return;
  }
  SampleState(impl.previous, impl.previousTime, false);
  // A fade of 0.4 seconds that has run for 0.1 gives the playing state a weight of 0.25.
  const float w = static_cast<float>(std::clamp(impl.fadeElapsed / impl.fadeDuration, 0.0, 1.0));
  for (Channel& channel : impl.channels) {
    // A property that only other states animate is not touched, so other code can set it
    // meanwhile.
    if (!channel.hasA && !channel.hasB) continue;
    const float* a = channel.hasA ? channel.a : channel.from;
    const float* b = channel.hasB ? channel.b : channel.from;
    float out[4];
    if (channel.property == AnimatedProperty::Rotation) {
      const Quat q = Slerp({a[0], a[1], a[2], a[3]}, {b[0], b[1], b[2], b[3]}, w);
      out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
    } else {
      for (size_t i = 0; i < Width(channel.property); ++i) out[i] = a[i] + (b[i] - a[i]) * w;
    }
    Write(channel, out);
  }
}

void Animator::Update() {
  if (!machine_ || impl_->current < 0) return;
  // Keeps the local reference `impl` valid after a callback has replaced impl_, and serves as the
  // mark to compare with.
  const std::shared_ptr<Impl> keep = impl_;
  Impl& impl = *impl_;
  const double dt = engine().clock().deltaTime();
  const StateMachine::State& state = machine_->states[impl.current];
  // Taken before the clock moves, so that PickTransition sees the whole stretch this frame covers
  // and misses no exit time inside it.
  const double before = impl.time / ClipLength(state);
  impl.time += dt * state.speed;
  // The state being left plays on at its own speed during the fade instead of freezing.
  if (impl.previous >= 0) {
    impl.previousTime += dt * machine_->states[impl.previous].speed;
    impl.fadeElapsed += dt;
  }
  if (const StateMachine::Transition* t = PickTransition(before, impl.time / ClipLength(state))) {
    Fire(*t);
    if (impl_ != keep) return;
  }
  // Done before Pose, so the frame in which the fade runs out already shows the playing state
  // alone.
  if (impl.previous >= 0 && impl.fadeElapsed >= impl.fadeDuration) impl.previous = -1;
  Pose();
}

void Animator::RegisterType() {
  ComponentRegistry::Register<Animator>("Animator", [](Animator& animator, const PrefabFields& fields) {
    if (auto machine = fields.Resource<StateMachine>("controller")) animator.SetController(std::move(machine));
  });
}

}  // namespace engine
