/*
 * Turns the mesh's triangle edges into distance constraints and moves one particle per vertex
 * through fixed steps. Initialise must succeed before BuildAndStart, which sizes the per-vertex
 * arrays that Step then indexes without checking. Update converts frame time into Step calls, and
 * each Step samples the skin first, because pins, restarts and the repair of non-finite particles
 * all read skinned_. A skin that no longer matches stops the simulation until BuildAndStart
 * succeeds again.
 */
#include "platform/mesh/Cloth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Node.h"
#include "platform/assets/ComponentRegistry.h"
#include "platform/mesh/PrefabFieldLists.h"
#include "platform/mesh/SkinnedMesh.h"

namespace engine {
namespace {

bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A frame time this close below a whole step still counts as one, so frames of exactly the step
// (which the clock's arithmetic may make a hair shorter) run one step each.
constexpr double kStepSlack = 1e-6;

}  // namespace

SkinnedMesh* Cloth::Skin() const { return node() ? node()->GetComponent<SkinnedMesh>() : nullptr; }

std::string Cloth::Where() const { return "Cloth on \"" + (node() ? node()->name() : std::string()) + "\""; }

// Clears everything first and sets initialised_ last, so an early return leaves the cloth stopped
// and without constraints. Calling it again starts over and stops a running simulation.
void Cloth::Initialise() {
  initialised_ = running_ = false;
  mesh_.reset();
  edges_.clear();
  positions_.clear();
  previous_.clear();
  skinned_.clear();
  pins_.clear();
  const SkinnedMesh* skin = Skin();
  const Mesh* mesh = skin ? skin->mesh.get() : nullptr;
  if (!mesh) {
    Log::Warning(Where() + ": no skinned mesh with a mesh on its node; not initialised");
    return;
  }
  const size_t n = mesh->vertexCount();
  if (n == 0 || mesh->indices.size() < 3) {
    Log::Warning(Where() + ": the mesh \"" + mesh->name() + "\" has no vertices or no triangles; not initialised");
    return;
  }
  // Each edge once, whichever triangles share it: keys (low index, high index), sorted.
  std::vector<uint64_t> keys;
  keys.reserve(mesh->indices.size());
  const auto& idx = mesh->indices;
  // One or two leftover indices at the end are ignored, and a triangle naming a vertex outside the
  // mesh is skipped whole, so the indices stored in edges_ are always below n.
  for (size_t t = 0; t + 2 < idx.size(); t += 3) {
    const uint32_t tri[3] = {idx[t], idx[t + 1], idx[t + 2]};
    if (tri[0] >= n || tri[1] >= n || tri[2] >= n) continue;
    for (int k = 0; k < 3; ++k) {
      const uint32_t a = std::min(tri[k], tri[(k + 1) % 3]), b = std::max(tri[k], tri[(k + 1) % 3]);
      // The lower index fills the high 32 bits, so both directions of an edge give the same key.
      // Triangles (0,1,2) and (2,1,3) give six keys with 1-2 twice, and five edges remain after
      // the duplicates are erased. An edge from a vertex to itself has no direction to correct
      // along and is dropped.
      if (a != b) keys.push_back(uint64_t{a} << 32 | b);
    }
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  edges_.reserve(keys.size());
  for (const uint64_t key : keys) {
    const auto a = static_cast<uint32_t>(key >> 32), b = static_cast<uint32_t>(key);
    const float rest = Length(mesh->positions[a] - mesh->positions[b]);
    if (std::isfinite(rest)) edges_.push_back({a, b, rest});
  }
  if (edges_.empty()) {
    Log::Warning(Where() + ": the mesh \"" + mesh->name() + "\" has no usable triangle; not initialised");
    return;
  }
  // Sharing ownership keeps the mesh alive while the constraints refer to it, and lets SampleSkin
  // notice a swapped mesh by comparing pointers.
  mesh_ = skin->mesh;
  initialised_ = true;
}

// Call this before BuildAndStart, which takes lastRoot_ from the root bone set here; after a later
// swap, the next step would measure a jump between two different bones. A map entry whose handle
// is empty counts as a missing name. Colliders are replaced in place, so the list keeps its length
// and order.
void Cloth::ReplaceNodes(const std::map<std::string, Handle<Node>>& nodesByName) {
  auto lookup = [&nodesByName](const std::string& name) -> Node* {
    auto it = nodesByName.find(name);
    return it == nodesByName.end() ? nullptr : it->second.get();
  };
  if (const Node* root = rootBone.get()) {
    if (Node* replacement = lookup(root->name())) rootBone = replacement;
  }
  for (auto& collider : colliders) {
    const ClothCollider* current = collider.get();
    if (!current || !current->node()) continue;
    if (const Node* replacement = lookup(current->node()->name())) {
      if (auto* other = replacement->GetComponent<ClothCollider>()) collider = other;
    }
  }
}

// Expects skinned_ to hold one entry per particle already, since its size is what the deformed
// result is checked against.
bool Cloth::SampleSkin() {
  const SkinnedMesh* skin = Skin();
  if (!skin || skin->mesh != mesh_) {
    Log::Warning(Where() + ": its skinned mesh changed since it was initialised; stopped");
    return false;
  }
  skin->Deform(deformed_);
  if (deformed_.size() != skinned_.size()) {
    Log::Warning(Where() + ": its skinned mesh changed since it was initialised; stopped");
    return false;
  }
  for (size_t i = 0; i < deformed_.size(); ++i) {
    if (Finite(deformed_[i])) skinned_[i] = deformed_[i];
  }
  return true;
}

void Cloth::Restart() {
  // Velocity is the difference between positions_ and previous_, so setting both to the same place
  // also brings the particles to rest.
  positions_ = skinned_;
  previous_ = skinned_;
}

void Cloth::BuildAndStart() {
  if (!initialised_) {
    Log::Warning(Where() + ": not initialised; not started");
    return;
  }
  running_ = false;
  const size_t n = mesh_->vertexCount();
  const Vec3 origin = node()->LocalToWorld().Translation();
  // Filled before sampling because SampleSkin compares sizes with it and leaves an entry alone
  // when the deformed position is not finite.
  skinned_.assign(n, Finite(origin) ? origin : Vec3::Zero());
  if (!SampleSkin()) return;
  Restart();
  pins_.assign(n, 0.0f);
  for (size_t i = 0; i < n && i < pinWeights.size(); ++i) {
    const float w = pinWeights[i];
    // The finite test comes before the clamp because clamping a NaN would return the NaN. An
    // infinite weight also becomes 0, not 1.
    pins_[i] = std::isfinite(w) ? std::clamp(w, 0.0f, 1.0f) : 0.0f;
  }
  const float scale = node()->LocalToWorld().MaxAxisScale();
  // A zero scale would make every rest length 0 and pull the cloth into a point, so an unusable
  // scale counts as 1.
  restScale_ = std::isfinite(scale) && scale > 0 ? scale : 1.0f;
  hasLastRoot_ = false;
  if (const Node* root = rootBone.get()) {
    lastRoot_ = root->LocalToWorld().Translation();
    hasLastRoot_ = Finite(lastRoot_);
  }
  accumulator_ = 0;
  running_ = true;
}

void Cloth::Start() {
  if (!autoBuild) return;
  Initialise();
  // Skipping BuildAndStart after a failed Initialise avoids a second warning for the same cause.
  if (initialised_) BuildAndStart();
}

void Cloth::Update() {
  if (!running_) return;
  const double delta = engine().clock().deltaTime();
  if (std::isfinite(delta) && delta > 0) accumulator_ += delta;
  const double step = kFixedStep;
  // A frame of 1/30 s runs two steps. One of 0.07 s runs four and carries about 0.003 s over,
  // while one of 0.1 s holds six steps, runs four and drops the rest. running_ is tested again
  // each time because Step clears it when the skin no longer matches. The slack can leave the
  // accumulator just below zero, which is reset to 0 afterwards.
  for (int steps = 0; steps < kMaxStepsPerFrame && running_ && accumulator_ >= step - kStepSlack; ++steps) {
    Step();
    accumulator_ -= step;
  }
  // Past the cap, the time left is dropped rather than carried into the next frames.
  if (accumulator_ >= step - kStepSlack || accumulator_ < 0) accumulator_ = 0;
}

void Cloth::Step() {
  if (!running_) return;
  if (!SampleSkin()) {
    running_ = false;
    return;
  }
  if (const Node* root = rootBone.get()) {
    const Vec3 now = root->LocalToWorld().Translation();
    if (Finite(now)) {
      // lastRoot_ is updated whether or not the bone jumped, so one jump causes one restart.
      // Without an earlier finite position, this one is only recorded.
      const bool jumped = hasLastRoot_ && Length(now - lastRoot_) > kTeleportDistance;
      lastRoot_ = now;
      hasLastRoot_ = true;
      if (jumped) {
        Restart();
        return;
      }
    }
  }

  const size_t n = positions_.size();
  const float keep = std::isfinite(damping) ? 1.0f - std::clamp(damping, 0.0f, 1.0f) : 1.0f;
  // Displacement per step is acceleration times the step squared: -9.81 / 3600 is about -0.0027
  // units. The default damping of 0.02 keeps 0.98 of the previous step's movement.
  const Vec3 fall = Finite(gravity) ? gravity * (kFixedStep * kFixedStep) : Vec3::Zero();
  for (size_t i = 0; i < n; ++i) {
    if (pins_[i] >= 1.0f) {
      // Fully pinned particles move before the constraint passes, so their neighbours are pulled
      // towards this step's skin and not the last one's.
      positions_[i] = previous_[i] = skinned_[i];
      continue;
    }
    const Vec3 p = positions_[i];
    positions_[i] = p + (p - previous_[i]) * keep + fall;
    previous_[i] = p;
  }

  const int passes = std::clamp(iterations, 0, kMaxIterations);
  for (int pass = 0; pass < passes; ++pass) {
    for (const Edge& e : edges_) {
      const float freeA = 1.0f - pins_[e.a], freeB = 1.0f - pins_[e.b];
      const float share = freeA + freeB;
      if (share <= 0) continue;
      const Vec3 d = positions_[e.b] - positions_[e.a];
      const float length = Length(d);
      // Written as a negated comparison so that a NaN length is skipped along with coincident
      // ends, which give no direction.
      if (!(length > 1e-12f)) continue;
      // With rest length 1 and current length 1.2, two free ends each move 0.1 towards each other;
      // if one is fully pinned, the free one moves the whole 0.2. Positions change in place, so
      // later edges see earlier corrections and more passes bring the lengths closer to rest.
      const Vec3 correction = d * ((length - e.rest * restScale_) / (length * share));
      positions_[e.a] = positions_[e.a] + correction * freeA;
      positions_[e.b] = positions_[e.b] - correction * freeB;
    }
  }

  for (size_t i = 0; i < n; ++i) {
    const float w = pins_[i];
    if (w >= 1.0f) {
      positions_[i] = skinned_[i];
    } else if (w > 0) {
      // Runs after the constraints so they cannot undo the pull: a weight of 0.5 ends halfway
      // between the solved and the skinned position.
      positions_[i] = positions_[i] + (skinned_[i] - positions_[i]) * w;
    }
  }

  // Each collider is placed once per step, not once per particle. Collisions come after the pin
  // pull, so a partly pinned particle may be pushed off its skinned position. previous_ is left
  // alone, so the push carries into the next step as velocity.
  placed_.clear();
  for (const auto& handle : colliders) {
    const ClothCollider* collider = handle.get();
    if (!collider || !collider->IsActiveAndEnabled()) continue;
    const ClothCollider::Placed placed = collider->PlaceInWorld();
    if (placed.radius >= 0) placed_.push_back(placed);
  }
  if (!placed_.empty()) {
    for (size_t i = 0; i < n; ++i) {
      if (pins_[i] >= 1.0f) continue;
      for (const auto& placed : placed_) ClothCollider::PushOut(placed, positions_[i]);
    }
  }

  for (size_t i = 0; i < n; ++i) {
    // Both arrays are reset, since a bad value in either would return through the next integration
    // and spread along the edges.
    if (!Finite(positions_[i]) || !Finite(previous_[i])) positions_[i] = previous_[i] = skinned_[i];
  }
}

void Cloth::VisitReferences(ReferenceMap& refs) {
  refs(rootBone);
  for (auto& collider : colliders) refs(collider);
}

void Cloth::RegisterType() {
  ComponentRegistry::Register<Cloth>("Cloth", [](Cloth& cloth, const PrefabFields& fields) {
    ReadNumberList(fields, "pinWeights", cloth.pinWeights);
    std::vector<std::string> paths;
    if (ReadTextList(fields, "colliders", paths)) {
      // A list in the prefab replaces the current one. Entries that cannot be resolved are left
      // out, so the result may be shorter than the list of paths.
      cloth.colliders.clear();
      for (const auto& path : paths) {
        Node* holder = NodeAtPath(fields, "colliders", path);
        if (!holder) continue;
        if (auto* collider = holder->GetComponent<ClothCollider>()) {
          cloth.colliders.push_back(collider);
        } else {
          Log::Error(cloth.Where() + ": no ClothCollider on \"" + holder->name() + "\"; left out");
        }
      }
    }
    std::string path;
    if (fields.String("rootBone", path)) cloth.rootBone = NodeAtPath(fields, "rootBone", path);
    float damping = 0;
    if (fields.Number("damping", damping)) {
      // A NaN fails both comparisons, so it is reported like any out-of-range value and the
      // current damping stays.
      if (damping >= 0 && damping <= 1) {
        cloth.damping = damping;
      } else {
        LogOutOfRange(fields, "damping", "between 0 and 1");
      }
    }
    fields.Vector("gravity", cloth.gravity);
    int iterations = 0;
    if (fields.Integer("iterations", iterations)) {
      if (iterations >= 0 && iterations <= kMaxIterations) {
        cloth.iterations = iterations;
      } else {
        LogOutOfRange(fields, "iterations", "between 0 and " + std::to_string(kMaxIterations));
      }
    }
    fields.Bool("autoBuild", cloth.autoBuild);
  });
}

}  // namespace engine
