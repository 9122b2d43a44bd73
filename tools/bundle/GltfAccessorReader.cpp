/*
 * Reads typed arrays out of a loaded glTF model, checking every index and byte range on the way.
 * The readers for floats, indices and joints first have an accessor resolved to a start address,
 * stride, count and component type, then check the component type they accept and copy the
 * elements into a tightly packed vector. Range checks happen once, in that shared step, so the
 * copy loops have none of their own. A fault ends the read with a BuildError that names the
 * accessor and its role.
 */
#include "GltfAccessorReader.h"

#include <cmath>
#include <cstring>

#include "BuildError.h"

namespace bundle {

namespace {

// Size of one component; 0 marks a type this reader does not know, which Locate turns into an
// error.
size_t ComponentBytes(int componentType) {
  switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
      return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
      return 4;
    default:
      return 0;
  }
}

// Components per element. Other types give 0, so a type passed to Floats must be one of these
// five.
size_t ComponentsOf(int type) {
  switch (type) {
    case TINYGLTF_TYPE_SCALAR: return 1;
    case TINYGLTF_TYPE_VEC2: return 2;
    case TINYGLTF_TYPE_VEC3: return 3;
    case TINYGLTF_TYPE_VEC4: return 4;
    case TINYGLTF_TYPE_MAT4: return 16;
    default: return 0;
  }
}

const char* TypeName(int type) {
  switch (type) {
    case TINYGLTF_TYPE_SCALAR: return "SCALAR";
    case TINYGLTF_TYPE_VEC2: return "VEC2";
    case TINYGLTF_TYPE_VEC3: return "VEC3";
    case TINYGLTF_TYPE_VEC4: return "VEC4";
    case TINYGLTF_TYPE_MAT4: return "MAT4";
    default: return "another type";
  }
}

// Copies through memcpy because an element may start at an address not aligned for T, where a cast
// and read would be undefined.
template <class T>
T Load(const uint8_t* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

}  // namespace

// Always throws. The checks in this file rely on that: they go straight on to use the value they
// have just tested.
void GltfAccessorReader::Fail(int accessor, const std::string& what, const std::string& fault) const {
  throw BuildError(label_ + ": accessor " + std::to_string(accessor) + " (" + what + ") " + fault);
}

// Every check needed before touching the bytes is made here, and the order matters: each index is
// tested before it is used. The returned data points into the model's own buffer, so it is good
// only while that buffer stays unchanged.
GltfAccessorReader::View GltfAccessorReader::Locate(int index, int type, const std::string& what) const {
  if (index < 0 || static_cast<size_t>(index) >= model_.accessors.size()) Fail(index, what, "does not exist");
  const tinygltf::Accessor& a = model_.accessors[static_cast<size_t>(index)];
  // A sparse accessor keeps replacement values outside its buffer view, so reading the view alone
  // would give wrong data.
  if (a.sparse.isSparse) Fail(index, what, "is sparse, which the bundle tool does not read");
  if (a.type != type) Fail(index, what, std::string("is not of type ") + TypeName(type));
  const size_t componentBytes = ComponentBytes(a.componentType);
  if (componentBytes == 0) Fail(index, what, "has an unknown component type");
  const size_t elementBytes = componentBytes * ComponentsOf(type);
  View view;
  view.count = a.count;
  view.componentType = a.componentType;
  if (a.bufferView < 0) return view;  // glTF: no buffer view reads as zeros
  if (static_cast<size_t>(a.bufferView) >= model_.bufferViews.size()) Fail(index, what, "names a missing buffer view");
  const tinygltf::BufferView& bv = model_.bufferViews[static_cast<size_t>(a.bufferView)];
  if (bv.buffer < 0 || static_cast<size_t>(bv.buffer) >= model_.buffers.size()) {
    Fail(index, what, "names a buffer view of a missing buffer");
  }
  const std::vector<unsigned char>& buffer = model_.buffers[static_cast<size_t>(bv.buffer)].data;
  // Subtracting after the first test, rather than adding offset and length, keeps huge values from
  // wrapping round.
  if (bv.byteOffset > buffer.size() || bv.byteLength > buffer.size() - bv.byteOffset) {
    Fail(index, what, "names a buffer view that reaches past its buffer");
  }
  // A stride of 0 means tightly packed: three floats give 12. A larger stride skips over
  // interleaved data.
  view.stride = bv.byteStride != 0 ? bv.byteStride : elementBytes;
  if (view.stride < elementBytes) Fail(index, what, "has a stride smaller than its element");
  if (a.count > 0) {
    // The last element needs only its own bytes, not a full stride: 2 elements of 12 bytes at
    // stride 32 need 44. The division comes first so that the product after it cannot overflow.
    // With 36 bytes at stride 12, a count of 3 fits exactly, while a count of 4 passes the
    // division (3 against 3) but needs 48 bytes and fails.
    if (a.byteOffset > bv.byteLength || (a.count - 1) > (bv.byteLength - a.byteOffset) / view.stride ||
        (a.count - 1) * view.stride + elementBytes > bv.byteLength - a.byteOffset) {
      Fail(index, what, "reads past the end of its buffer view");
    }
  }
  view.data = buffer.data() + bv.byteOffset + a.byteOffset;
  return view;
}

// Checks only that the accessor exists; its type and byte range are not looked at until one of the
// readers runs.
size_t GltfAccessorReader::Count(int accessor, const std::string& what) const {
  if (accessor < 0 || static_cast<size_t>(accessor) >= model_.accessors.size()) Fail(accessor, what, "does not exist");
  return model_.accessors[static_cast<size_t>(accessor)].count;
}

// Returns count times components values, element after element, with any stride removed. FLOAT is
// accepted in either mode; normalizedIntegers additionally admits unsigned bytes and shorts,
// provided the accessor is marked as normalized.
std::vector<float> GltfAccessorReader::Floats(int accessor, int type, const std::string& what,
                                              bool normalizedIntegers) const {
  const View v = Locate(accessor, type, what);
  const size_t n = ComponentsOf(type);
  const bool isFloat = v.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT;
  // Indexing is in range here because Locate has already tested the accessor number.
  const bool isNormalized = model_.accessors[static_cast<size_t>(accessor)].normalized &&
                            (v.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE ||
                             v.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT);
  if (!isFloat && !(normalizedIntegers && isNormalized)) {
    Fail(accessor, what, normalizedIntegers ? "is neither FLOAT nor normalized unsigned integers" : "is not FLOAT");
  }
  std::vector<float> out(v.count * n, 0.0f);
  // No data means the accessor has no buffer view, and the zeros already in out are the answer.
  if (!v.data) return out;
  const size_t componentBytes = ComponentBytes(v.componentType);
  for (size_t i = 0; i < v.count; ++i) {
    const uint8_t* element = v.data + i * v.stride;
    for (size_t c = 0; c < n; ++c) {
      const uint8_t* p = element + c * componentBytes;
      float value = 0;
      if (isFloat) {
        value = Load<float>(p);
        // A NaN or infinity is stopped here, where the accessor can still be named, instead of
        // spreading into later arithmetic.
        if (!std::isfinite(value)) Fail(accessor, what, "holds a value that is not a finite number");
      } else if (v.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE) {
        // Maps the full integer range onto 0 to 1: a byte of 51 becomes 0.2 and 255 becomes 1.
        // Shorts are divided by 65535 in the same way.
        value = static_cast<float>(*p) / 255.0f;
      } else {
        value = static_cast<float>(Load<uint16_t>(p)) / 65535.0f;
      }
      out[i * n + c] = value;
    }
  }
  return out;
}

std::vector<uint32_t> GltfAccessorReader::Indices(int accessor, const std::string& what) const {
  const View v = Locate(accessor, TINYGLTF_TYPE_SCALAR, what);
  // Signed and float components are refused, so widening to 32 bits below keeps every value as it
  // was.
  if (v.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
      v.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
      v.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT) {
    Fail(accessor, what, "is not of unsigned integers");
  }
  std::vector<uint32_t> out(v.count, 0);
  if (!v.data) return out;
  for (size_t i = 0; i < v.count; ++i) {
    const uint8_t* p = v.data + i * v.stride;
    switch (v.componentType) {
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: out[i] = *p; break;
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: out[i] = Load<uint16_t>(p); break;
      // Only UNSIGNED_INT can get here, as the check above has refused the rest.
      default: out[i] = Load<uint32_t>(p); break;
    }
  }
  return out;
}

// Gives four joint numbers per element, with bytes widened to 16 bits so that callers handle one
// form.
std::vector<std::array<uint16_t, 4>> GltfAccessorReader::Joints(int accessor, const std::string& what) const {
  const View v = Locate(accessor, TINYGLTF_TYPE_VEC4, what);
  if (v.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
      v.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) {
    Fail(accessor, what, "is neither UNSIGNED_BYTE nor UNSIGNED_SHORT");
  }
  std::vector<std::array<uint16_t, 4>> out(v.count, {0, 0, 0, 0});
  if (!v.data) return out;
  const size_t componentBytes = ComponentBytes(v.componentType);
  for (size_t i = 0; i < v.count; ++i) {
    for (size_t c = 0; c < 4; ++c) {
      // The step between the four numbers follows the component size: the third is at byte 2 of
      // the element for bytes and at byte 4 for shorts.
      const uint8_t* p = v.data + i * v.stride + c * componentBytes;
      out[i][c] = componentBytes == 1 ? *p : Load<uint16_t>(p);
    }
  }
  return out;
}

}  // namespace bundle
