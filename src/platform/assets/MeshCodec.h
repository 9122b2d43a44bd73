// The bundle encoding of a mesh (see BundleFormat.h) in both directions. Decoding checks every
// count against the bytes left before it allocates, then the mesh's own consistency (Mesh::Valid).
// Any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/mesh/Mesh.h"

namespace engine {

class MeshCodec {
 public:
  static std::vector<uint8_t> Encode(const Mesh& mesh);
  // nullptr, with the fault in `why`, when the bytes are not a valid mesh.
  static std::shared_ptr<const Mesh> Decode(std::span<const uint8_t> bytes, std::string name, std::string& why);
};

}  // namespace engine
