#include "platform/mesh/Skinning.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace engine {
namespace {

// The 3x3 part and translation of an affine matrix, as skinning blends them.
struct Affine {
  std::array<float, 12> m{};  // three columns of the 3x3 part, then the translation

  static Affine Of(const Mat4& a) {
    return {{a.m[0], a.m[1], a.m[2], a.m[4], a.m[5], a.m[6], a.m[8], a.m[9], a.m[10], a.m[12], a.m[13], a.m[14]}};
  }
  void AddScaled(const Affine& a, float w) {
    for (int i = 0; i < 12; ++i) m[i] += a.m[i] * w;
  }
  bool Finite() const {
    for (float v : m) {
      if (!std::isfinite(v)) return false;
    }
    return true;
  }
  Vec3 Point(Vec3 p) const {
    return {m[0] * p.x + m[3] * p.y + m[6] * p.z + m[9], m[1] * p.x + m[4] * p.y + m[7] * p.z + m[10],
            m[2] * p.x + m[5] * p.y + m[8] * p.z + m[11]};
  }
  // A normal through the cofactor matrix: the inverse transpose up to a positive or negative
  // factor, which the normalisation takes out (the sign follows the determinant, as it should).
  Vec3 Normal(Vec3 n) const {
    const Vec3 c0{m[0], m[1], m[2]}, c1{m[3], m[4], m[5]}, c2{m[6], m[7], m[8]};
    const Vec3 out = Cross(c1, c2) * n.x + Cross(c2, c0) * n.y + Cross(c0, c1) * n.z;
    const float len = Length(out);
    return len > 0 && std::isfinite(len) ? out * (1.0f / len) : out;
  }
};

bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

void Skinning::Deform(const Mesh& mesh, const std::vector<const Mat4*>& jointWorld,
                      const std::vector<float>& shapeWeights, std::vector<Vec3>& positions,
                      std::vector<Vec3>* normals) {
  Deform(mesh, jointWorld, shapeWeights, Mat4::Identity(), positions, normals);
}

void Skinning::Deform(const Mesh& mesh, const std::vector<const Mat4*>& jointWorld,
                      const std::vector<float>& shapeWeights, const Mat4& bindPose, std::vector<Vec3>& positions,
                      std::vector<Vec3>* normals) {
  const size_t n = mesh.vertexCount();
  positions.assign(mesh.positions.begin(), mesh.positions.end());
  const bool withNormals = normals && mesh.normals.size() == n;
  if (normals) {
    if (withNormals) {
      normals->assign(mesh.normals.begin(), mesh.normals.end());
    } else {
      normals->clear();
    }
  }

  // Blend shapes first, shape by shape, onto the bind positions.
  for (size_t s = 0; s < mesh.blendShapes.size() && s < shapeWeights.size(); ++s) {
    const float w = shapeWeights[s];
    const auto& deltas = mesh.blendShapes[s].deltaPositions;
    if (w == 0 || !std::isfinite(w) || deltas.size() != n) continue;
    for (size_t v = 0; v < n; ++v) positions[v] = positions[v] + deltas[v] * w;
  }

  // One skin matrix per slot that has both a matrix and an inverse bind matrix.
  const size_t slots = jointWorld.size() < mesh.inverseBindMatrices.size() ? jointWorld.size()
                                                                           : mesh.inverseBindMatrices.size();
  static thread_local std::vector<Affine> skin;
  static thread_local std::vector<uint8_t> usable;
  skin.resize(slots);
  usable.resize(slots);
  const Affine rest = Affine::Of(bindPose);
  for (size_t j = 0; j < slots; ++j) {
    skin[j] = jointWorld[j] ? Affine::Of(*jointWorld[j] * mesh.inverseBindMatrices[j]) : rest;
    usable[j] = skin[j].Finite() ? 1 : 0;
  }

  const bool skinned = slots > 0 && mesh.joints.size() == n && mesh.weights.size() == n;
  for (size_t v = 0; v < n; ++v) {
    Affine blend;
    float total = 0;
    if (skinned) {
      const auto& joints = mesh.joints[v];
      const auto& weights = mesh.weights[v];
      for (int k = 0; k < 4; ++k) {
        const float w = weights[k];
        const size_t j = joints[k];
        if (!(w > 0) || !std::isfinite(w) || j >= slots || !usable[j]) continue;
        blend.AddScaled(skin[j], w);
        total += w;
      }
    }
    if (total > 0 && std::isfinite(total)) {
      if (total != 1.0f) {
        const float k = 1.0f / total;
        for (float& x : blend.m) x *= k;
      }
    } else {
      blend = rest;
    }
    positions[v] = blend.Point(positions[v]);
    if (withNormals && Finite((*normals)[v])) (*normals)[v] = blend.Normal((*normals)[v]);
  }
}

}  // namespace engine
