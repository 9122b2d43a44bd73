// A sphere or a capsule that cloth particles cannot enter, placed by its node (a bone, usually):
// the centre is an offset in the node's space, the capsule's axis is the node's x, y or z axis.
// Prefab fields: "shape" ("sphere" or "capsule"), "radius", "height" (capsule, end to end),
// "axis" (0, 1, 2; another value counts as 1), "center" ([x,y,z]). Main thread only.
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

  // The collider placed in the world: a segment (one point twice for a sphere) and a radius.
  // The node's world matrix places the centre and the segment's ends; the radius grows with the
  // node's largest axis scale. A capsule's segment is its height less the two end caps (none when
  // the height is below twice the radius). A radius below 0 or not finite places nothing (radius -1).
  struct Placed {
    Vec3 a, b;
    float radius = -1;
  };
  Placed PlaceInWorld() const;
  // Moves a world-space point out of a placed collider, onto its surface plus `margin`; true if
  // it moved. A point lying exactly on the segment moves along a fixed direction across it
  // (world +y for a sphere), so the result is always the same.
  static bool PushOut(const Placed& placed, Vec3& point, float margin = 0.0f);

  // Moves a world-space point out of the collider (to its surface, plus `margin`); true if it moved.
  bool PushOut(Vec3& point, float margin = 0.0f) const;

  static void RegisterType();
};

}  // namespace engine
