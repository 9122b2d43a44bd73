// The bundle file format, shared by the reader (AssetBundle), the writer (BundleWriter) and the
// resource codecs. All numbers are little-endian.
//
// File:
//   header     "VSAB", u32 version (1), u32 entry count
//   contents   per entry: u8 kind (AssetKind), u16 name length, name (UTF-8), u64 offset, u64 size
//   resources  the bytes of each entry, at its offset (from the start of the file), in the order
//              the writer was given them
// An entry's bytes lie after the table of contents and inside the file. Names are valid UTF-8 and
// one name appears once per kind: a file with the same name and kind twice is refused as a whole,
// because our writer never makes one, so it is damaged or hand-made, and which of the two a reader
// would pick is a guess either way.
//
// Resources, by kind:
//   Prefab, Manifest, Text   UTF-8 JSON or text, as is
//   Mesh        u32 vertex count, u32 attribute flags (kMesh*), positions f32x3 per vertex, then per
//               flag set: normals f32x3, uvs f32x2, joints u16x4, weights f32x4 (one per vertex);
//               u32 index count, u32 indices; u32 inverse bind matrix count, f32x16 each
//               (column-major); u32 blend shape count, each u16 name length, name, f32x3 per vertex
//   AudioClip   u16 channels, u32 frequency (Hz), u32 frame count, s16 samples (frame after frame)
//   Picture     a PNG file
//   Font        a TrueType, OpenType or TrueType collection file
//   AnimationClip  f32 length (seconds), u32 curve count, each: u16 path length, node path,
//               u8 property (kCurve*), for a blend shape u16 name length and name, u32 key count,
//               key times f32 (ascending), values f32 (3 per key for position and scale, 4 for
//               rotation as x,y,z,w, 1 for a blend shape weight)
// Every resource ends exactly where its bytes end; left-over bytes are damage.
#pragma once

#include <cstdint>

namespace engine::bundle_format {

inline constexpr char kMagic[4] = {'V', 'S', 'A', 'B'};
inline constexpr uint32_t kVersion = 1;
inline constexpr uint64_t kHeaderBytes = 12;
// kind, name length, offset, size: what an entry with an empty name takes.
inline constexpr uint64_t kMinEntryBytes = 1 + 2 + 8 + 8;

inline constexpr uint32_t kMeshNormals = 1u << 0;
inline constexpr uint32_t kMeshUvs = 1u << 1;
inline constexpr uint32_t kMeshJoints = 1u << 2;
inline constexpr uint32_t kMeshWeights = 1u << 3;
inline constexpr uint32_t kMeshKnownFlags = kMeshNormals | kMeshUvs | kMeshJoints | kMeshWeights;

inline constexpr uint8_t kCurvePosition = 1;
inline constexpr uint8_t kCurveRotation = 2;
inline constexpr uint8_t kCurveScale = 3;
inline constexpr uint8_t kCurveBlendShape = 4;

}  // namespace engine::bundle_format
