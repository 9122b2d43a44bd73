// A sphere or a capsule that cloth particles cannot enter, placed by its node (a bone, usually):
// the centre is an offset in the node's space, the capsule's axis is the node's x, y or z axis.
// Prefab fields: "shape" ("sphere" or "capsule"), "radius", "height" (capsule, end to end),
// "axis" (0, 1, 2), "center" ([x,y,z]). Main thread only.
#pragma once

#include "platform/Component.h"
#include "platform/Math.h"

namespace engine {

class ClothCollider : public CloneableComponent<ClothCollider> {
 public:
  enum class Shape { Sphere, Capsule };
  Shape shape = Shape::Sphere;
  float radius = 0.05f;
  float height = 0.0f;
  int axis = 1;
  Vec3 center = Vec3::Zero();

  // Moves a world-space point out of the collider (to its surface, plus `margin`); true if it moved.
  bool PushOut(Vec3& point, float margin = 0.0f) const;

  static void RegisterType();
};

}  // namespace engine
