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
// Prefab fields: "pinWeights" (one number per vertex), "colliders" (paths of nodes with a
// ClothCollider), "rootBone" (path), "damping", "gravity" ([x,y,z]), "iterations", "autoBuild".
// Main thread only.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Handle.h"
#include "platform/Math.h"
#include "platform/mesh/ClothCollider.h"

namespace engine {

class Node;
class SkinnedMesh;

class Cloth : public CloneableComponent<Cloth> {
 public:
  static constexpr float kFixedStep = 1.0f / 60.0f;
  // At most this many fixed steps per frame, so a long frame does not stall the next ones.
  static constexpr int kMaxStepsPerFrame = 4;
  static constexpr float kTeleportDistance = 1.0f;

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
  // One fixed step of the solver (what Update runs as often as the frame time asks).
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

  bool initialised_ = false;
  bool running_ = false;
  double accumulator_ = 0;
  std::vector<Vec3> positions_, previous_, skinned_;
  std::vector<Edge> edges_;
};

}  // namespace engine
