// Typed reads of glTF accessors with every bound checked: accessor, buffer view and buffer
// indices, element size against the stride, the last element inside the view, the view inside
// its buffer. Floats may come as FLOAT or as normalized integers where glTF allows them. A fault
// throws BuildError naming the accessor and what it was read for.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <tiny_gltf.h>

namespace bundle {

class GltfAccessorReader {
 public:
  GltfAccessorReader(const tinygltf::Model& model, std::string label) : model_(model), label_(std::move(label)) {}

  // `components` floats per element (2, 3, 4 or 16) of the given glTF type.
  std::vector<float> Floats(int accessor, int type, const std::string& what, bool normalizedIntegers) const;
  std::vector<uint32_t> Indices(int accessor, const std::string& what) const;
  std::vector<std::array<uint16_t, 4>> Joints(int accessor, const std::string& what) const;
  size_t Count(int accessor, const std::string& what) const;

 private:
  struct View {
    const uint8_t* data = nullptr;  // first element; nullptr: no buffer view (all zeros)
    size_t stride = 0;
    size_t count = 0;
    int componentType = 0;
  };
  View Locate(int accessor, int type, const std::string& what) const;
  [[noreturn]] void Fail(int accessor, const std::string& what, const std::string& fault) const;

  const tinygltf::Model& model_;
  std::string label_;
};

}  // namespace bundle
