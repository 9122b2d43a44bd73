/*
 * Writes a mesh's arrays one after another in a fixed order and reads them back in that order.
 * Nothing in the bytes marks where an array starts, so Encode and Decode must change together. The
 * vertex arrays share one count, with a flag for each optional one, while indices, matrices and
 * blend shapes carry their own counts. Decode returns the mesh only when all bytes are used up and
 * Mesh::Valid accepts it.
 */
#include "platform/assets/MeshCodec.h"

#include "platform/assets/BundleFormat.h"
#include "platform/assets/ByteReader.h"
#include "platform/assets/ByteWriter.h"

namespace engine {

using namespace bundle_format;

std::vector<uint8_t> MeshCodec::Encode(const Mesh& mesh) {
  ByteWriter w;
  // This is the one count stored for all vertex arrays and blend shape deltas. Each array that is
  // present must hold exactly n items, or Decode would read what follows from the wrong place.
  const size_t n = mesh.vertexCount();
  uint32_t flags = 0;
  // An empty array leaves its flag clear and takes no bytes below.
  if (!mesh.normals.empty()) flags |= kMeshNormals;
  if (!mesh.uvs.empty()) flags |= kMeshUvs;
  if (!mesh.joints.empty()) flags |= kMeshJoints;
  if (!mesh.weights.empty()) flags |= kMeshWeights;
  // Only a capacity: it counts each optional array as present and leaves out the blend shape
  // names, for which the vector can still grow.
  w.Reserve(8 + n * (12 + 12 + 8 + 8 + 16) + 4 + mesh.indices.size() * 4 + 4 +
            mesh.inverseBindMatrices.size() * 64 + 4 + mesh.blendShapes.size() * (2 + n * 12));
  w.U32(static_cast<uint32_t>(n));
  w.U32(flags);
  const auto vec3 = [&](Vec3 v) {
    w.F32(v.x);
    w.F32(v.y);
    w.F32(v.z);
  };
  for (const Vec3& p : mesh.positions) vec3(p);
  for (const Vec3& p : mesh.normals) vec3(p);
  for (const Vec2& uv : mesh.uvs) {
    w.F32(uv.x);
    w.F32(uv.y);
  }
  for (const auto& j : mesh.joints) {
    for (const uint16_t v : j) w.U16(v);
  }
  for (const auto& weight : mesh.weights) {
    for (const float v : weight) w.F32(v);
  }
  w.U32(static_cast<uint32_t>(mesh.indices.size()));
  for (const uint32_t i : mesh.indices) w.U32(i);
  w.U32(static_cast<uint32_t>(mesh.inverseBindMatrices.size()));
  for (const Mat4& m : mesh.inverseBindMatrices) {
    for (const float v : m.m) w.F32(v);
  }
  w.U32(static_cast<uint32_t>(mesh.blendShapes.size()));
  for (const BlendShape& shape : mesh.blendShapes) {
    // The length is stored as a u16, so a longer name is cut to 65535 bytes. Length and text both
    // come from the cut view and so agree.
    const std::string_view shapeName = std::string_view(shape.name).substr(0, 0xFFFF);
    w.U16(static_cast<uint16_t>(shapeName.size()));
    w.Text(shapeName);
    for (const Vec3& d : shape.deltaPositions) vec3(d);
  }
  return std::move(w.bytes());
}

namespace {

// Reads `count` items of `unitBytes` each into `out`, after checking they are all there.
template <class T, class F>
bool ReadArray(ByteReader& r, uint64_t count, uint64_t unitBytes, std::vector<T>& out, F&& readOne) {
  // Must come before the resize, or a damaged count could ask for gigabytes. `unitBytes` has to
  // equal what `readOne` consumes for one item.
  if (!r.Fits(count, unitBytes)) return false;
  out.resize(count);
  for (T& item : out) {
    if (!readOne(item)) return false;
  }
  return true;
}

}  // namespace

std::shared_ptr<const Mesh> MeshCodec::Decode(std::span<const uint8_t> bytes, std::string name, std::string& why) {
  ByteReader r(bytes);
  uint32_t n = 0, flags = 0;
  if (!r.U32(n) || !r.U32(flags)) {
    why = "truncated mesh header";
    return nullptr;
  }
  // An unknown flag may stand for an array of unknown size, after which nothing could be located.
  if (flags & ~kMeshKnownFlags) {
    why = "unknown attribute flags " + std::to_string(flags);
    return nullptr;
  }
  // The smallest size the vertex arrays take, checked at once so no array is made for a count
  // the bytes cannot hold.
  uint64_t perVertex = 12;
  // With normals and uvs a vertex takes 12 + 12 + 8 = 32 bytes, so 100 vertices need at least 3200
  // bytes to be left.
  if (flags & kMeshNormals) perVertex += 12;
  if (flags & kMeshUvs) perVertex += 8;
  if (flags & kMeshJoints) perVertex += 8;
  if (flags & kMeshWeights) perVertex += 16;
  if (!r.Fits(n, perVertex)) {
    why = std::to_string(n) + " vertices do not fit in " + std::to_string(bytes.size()) + " bytes";
    return nullptr;
  }
  auto mesh = std::make_shared<Mesh>(std::move(name));
  // && runs left to right, which keeps the reads in x, y, z order.
  const auto vec3 = [&](Vec3& v) { return r.F32(v.x) && r.F32(v.y) && r.F32(v.z); };
  bool ok = ReadArray(r, n, 12, mesh->positions, vec3);
  if (ok && (flags & kMeshNormals)) ok = ReadArray(r, n, 12, mesh->normals, vec3);
  if (ok && (flags & kMeshUvs)) ok = ReadArray(r, n, 8, mesh->uvs, [&](Vec2& v) { return r.F32(v.x) && r.F32(v.y); });
  if (ok && (flags & kMeshJoints)) {
    ok = ReadArray(r, n, 8, mesh->joints, [&](std::array<uint16_t, 4>& j) {
      return r.U16(j[0]) && r.U16(j[1]) && r.U16(j[2]) && r.U16(j[3]);
    });
  }
  if (ok && (flags & kMeshWeights)) {
    ok = ReadArray(r, n, 16, mesh->weights, [&](std::array<float, 4>& w) {
      return r.F32(w[0]) && r.F32(w[1]) && r.F32(w[2]) && r.F32(w[3]);
    });
  }
  if (!ok) {
    why = "truncated vertex arrays";
    return nullptr;
  }
  uint32_t count = 0;
  if (!r.U32(count) || !ReadArray(r, count, 4, mesh->indices, [&](uint32_t& i) { return r.U32(i); })) {
    why = "index count " + std::to_string(count) + " does not fit";
    return nullptr;
  }
  // A failed U32 leaves `count` as it was, so without the reset the message would report the index
  // count.
  count = 0;
  if (!r.U32(count) || !ReadArray(r, count, 64, mesh->inverseBindMatrices, [&](Mat4& m) {
        for (float& v : m.m) {
          if (!r.F32(v)) return false;
        }
        return true;
      })) {
    why = "inverse bind matrix count " + std::to_string(count) + " does not fit";
    return nullptr;
  }
  count = 0;
  // A shape takes at least its 2-byte name length and n deltas: 1202 bytes for 100 vertices.
  // Widening n to 64 bits keeps the product from overflowing.
  if (!r.U32(count) || !r.Fits(count, 2 + uint64_t{n} * 12)) {
    why = "blend shape count " + std::to_string(count) + " does not fit";
    return nullptr;
  }
  mesh->blendShapes.resize(count);
  for (BlendShape& shape : mesh->blendShapes) {
    uint16_t length = 0;
    // The check above assumed empty names, so each shape's name and deltas are checked again
    // against what is left.
    if (!r.U16(length) || !r.String(length, shape.name) ||
        !ReadArray(r, n, 12, shape.deltaPositions, vec3)) {
      why = "truncated blend shape";
      return nullptr;
    }
  }
  if (r.left() != 0) {
    why = std::to_string(r.left()) + " bytes left after the mesh";
    return nullptr;
  }
  if (!mesh->Valid(&why)) return nullptr;
  return mesh;
}

}  // namespace engine
