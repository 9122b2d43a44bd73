// Simulated cloth on the skinned mesh of its node: one particle per mesh vertex, Verlet
// integration with damping and gravity at a fixed step (independent of the frame rate), distance
// constraints along the triangle edges, particles pinned by weight to their skinned position
// (1 follows the skin fully, 0 is free), and sphere and capsule colliders pushing particles out.
//
// Setting up, in the order an outfit graft needs: Initialise (takes the mesh, builds the
// constraints), SetAutoBuild(false) (so it does not build itself at Start), ReplaceNodes (each node
// reference is replaced by the node of the same name in the map: the root bone, and a collider
// when the named node carries a ClothCollider; a name the map lacks keeps its reference), then
// BuildAndStart (particles at their skinned positions, simulation running). With auto build on,
// Start does Initialise and BuildAndStart by itself. The root bone is the cloth's reference: when it
// jumps further than kTeleportDistance in one step, the particles restart at their skinned positions
// instead of swinging across the scene.
//
// The particles live in world space. Rest lengths are the edge lengths of the mesh's bind
// positions, scaled at BuildAndStart by the largest axis scale of the node's world matrix (the
// scale the skin puts the mesh at). The pin weights are taken at BuildAndStart too: clamped to
// 0..1, a missing or non-finite entry counts 0. One step: Verlet integration with damping and
// gravity, `iterations` passes over the distance constraints (a particle's share of a correction
// is 1 - its pin weight), each particle pulled towards its skinned position by its pin weight,
// then the colliders that are live and active push the particles out (those pinned fully are left
// exactly on the skin). A particle that is not finite afterwards restarts at its skinned position;
// a skinned position that is not finite keeps the previous one (at first, the node's position).
// Prefab fields: "pinWeights" (one number per vertex), "colliders" (paths of nodes with a
// ClothCollider, anywhere in the prefab), "rootBone" (path), "damping" (0..1), "gravity" ([x,y,z]), "iterations"
// (0..kMaxIterations), "autoBuild". Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Handle.h"
#include "platform/Math.h"
#include "platform/mesh/ClothCollider.h"

namespace engine {

class Mesh;
class Node;
class SkinnedMesh;

class Cloth : public CloneableComponent<Cloth> {
 public:
  static constexpr float kFixedStep = 1.0f / 60.0f;
  // At most this many fixed steps per frame, so a long frame does not stall the next ones.
  static constexpr int kMaxStepsPerFrame = 4;
  static constexpr float kTeleportDistance = 1.0f;
  static constexpr int kMaxIterations = 64;

  float damping = 0.02f;
  Vec3 gravity{0, -9.81f, 0};
  int iterations = 4;
  bool autoBuild = true;
  std::vector<float> pinWeights;
  std::vector<Handle<ClothCollider>> colliders;
  Handle<Node> rootBone;

  void Initialise();
  void SetAutoBuild(bool on) { autoBuild = on; }
  void ReplaceNodes(const std::map<std::string, Handle<Node>>& nodesByName);
  void BuildAndStart();

  bool initialised() const { return initialised_; }
  bool running() const { return running_; }
  const std::vector<Vec3>& particles() const { return positions_; }
  size_t constraintCount() const { return edges_.size(); }
  // One fixed step of the solver (what Update runs as often as the frame time asks); nothing
  // while not running.
  void Step();

  void Start() override;
  void Update() override;
  void VisitReferences(ReferenceMap& refs) override;

  static void RegisterType();

 private:
  struct Edge {
    uint32_t a, b;
    float rest;
  };
  SkinnedMesh* Skin() const;
  // Deforms the skin into skinned_, keeping the last finite position of each vertex; false (and
  // logged) when the skin no longer matches the particles.
  bool SampleSkin();
  void Restart();
  std::string Where() const;

  bool initialised_ = false;
  bool running_ = false;
  double accumulator_ = 0;
  std::shared_ptr<const Mesh> mesh_;
  std::vector<Vec3> positions_, previous_, skinned_, deformed_;
  std::vector<float> pins_;
  std::vector<Edge> edges_;
  std::vector<ClothCollider::Placed> placed_;
  float restScale_ = 1;
  Vec3 lastRoot_;
  bool hasLastRoot_ = false;
};

}  // namespace engine
