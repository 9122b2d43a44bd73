/*
 * Places a sphere or capsule in the world and pushes points out of it. PlaceInWorld does the
 * matrix work once, and the static PushOut can then test any number of points against the result;
 * the member PushOut places the collider anew on every call. A negative radius marks a collider
 * that pushes nothing.
 */
#include "platform/mesh/ClothCollider.h"

#include <cmath>

#include <string>

#include "platform/Node.h"
#include "platform/assets/ComponentRegistry.h"
#include "platform/mesh/PrefabFieldLists.h"

namespace engine {
namespace {

bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A fixed unit direction across a segment (world +y for a point): where a point lying exactly on
// the segment is sent.
Vec3 OffAxis(Vec3 segment) {
  // Crossing with the axis along which the segment is shortest keeps the two far from parallel, so
  // the length divided by is not near zero for that reason. A segment (0,2,0) picks x and gives
  // (0,0,-1). A point has no direction to cross and needs its own answer.
  if (Dot(segment, segment) == 0) return {0, 1, 0};
  const float ax = std::fabs(segment.x), ay = std::fabs(segment.y), az = std::fabs(segment.z);
  const Vec3 least = ax <= ay && ax <= az ? Vec3{1, 0, 0} : ay <= az ? Vec3{0, 1, 0} : Vec3{0, 0, 1};
  const Vec3 across = Cross(segment, least);
  return across * (1.0f / Length(across));
}

}  // namespace

ClothCollider::Placed ClothCollider::PlaceInWorld() const {
  Placed placed;
  // The negated comparison also catches NaN; the returned Placed still has its default radius of
  // -1.
  if (!(radius >= 0) || !std::isfinite(radius)) return placed;
  const Mat4 world = node() ? node()->LocalToWorld() : Mat4::Identity();
  Vec3 a = center, b = center;
  if (shape == Shape::Capsule) {
    // Height 2 and radius 0.5 give 0.5, so the segment ends lie 0.5 either side of the centre and
    // the caps reach 1. Height 0.8 gives -0.1, and the capsule acts as a sphere.
    const float half = std::isfinite(height) ? height * 0.5f - radius : 0.0f;
    if (half > 0) {
      Vec3 dir;
      (axis == 0 ? dir.x : axis == 2 ? dir.z : dir.y) = half;
      a = center - dir;
      b = center + dir;
    }
  }
  placed.a = world.MultiplyPoint(a);
  placed.b = world.MultiplyPoint(b);
  placed.radius = radius * world.MaxAxisScale();
  if (!Finite(placed.a) || !Finite(placed.b) || !std::isfinite(placed.radius)) placed.radius = -1;
  return placed;
}

bool ClothCollider::PushOut(const Placed& placed, Vec3& point, float margin) {
  const float reach = placed.radius + margin;
  // The margin can make a radius of 0 push, and a negative margin that uses up the radius turns
  // the collider off.
  if (placed.radius < 0 || !(reach > 0) || !Finite(point)) return false;
  // The closest point of the segment.
  const Vec3 ab = placed.b - placed.a;
  const float lengthSq = Dot(ab, ab);
  Vec3 closest = placed.a;
  if (lengthSq > 0) {
    float t = Dot(point - placed.a, ab) / lengthSq;
    // Clamping keeps the closest point between the ends, which is what rounds off the caps.
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    closest = placed.a + ab * t;
  }
  const Vec3 offset = point - closest;
  const float distSq = Dot(offset, offset);
  // A point exactly on the surface counts as outside. Comparing squares saves the square root for
  // points that will move.
  if (distSq >= reach * reach) return false;
  const float dist = std::sqrt(distSq);
  if (dist > 0) {
    // With reach 0.5 and a point 0.2 away, the offset is scaled by 2.5 and ends on the surface.
    point = closest + offset * (reach / dist);
  } else {
    point = closest + OffAxis(ab) * reach;
  }
  return true;
}

bool ClothCollider::PushOut(Vec3& point, float margin) const { return PushOut(PlaceInWorld(), point, margin); }

void ClothCollider::RegisterType() {
  ComponentRegistry::Register<ClothCollider>("ClothCollider", [](ClothCollider& c, const PrefabFields& fields) {
    std::string shape;
    if (fields.String("shape", shape)) {
      if (shape == "sphere") {
        c.shape = Shape::Sphere;
      } else if (shape == "capsule") {
        c.shape = Shape::Capsule;
      } else {
        LogOutOfRange(fields, "shape", "\"sphere\" or \"capsule\"");
      }
    }
    float number = 0;
    if (fields.Number("radius", number)) {
      // A refused value is logged and leaves the field as it was.
      if (number >= 0) {
        c.radius = number;
      } else {
        LogOutOfRange(fields, "radius", "0 or more");
      }
    }
    if (fields.Number("height", number)) {
      if (number >= 0) {
        c.height = number;
      } else {
        LogOutOfRange(fields, "height", "0 or more");
      }
    }
    int axis = 0;
    if (fields.Integer("axis", axis)) {
      if (axis >= 0 && axis <= 2) {
        c.axis = axis;
      } else {
        LogOutOfRange(fields, "axis", "0, 1 or 2");
      }
    }
    fields.Vector("center", c.center);
  });
}

}  // namespace engine
