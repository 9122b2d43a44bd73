// Sample resources for the bundle tests and the bundle benchmark: a skinned mesh with every
// attribute, a PNG made with libpng, the head of a font file, an animation clip. Main thread only.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/assets/AnimationClipAsset.h"
#include "platform/mesh/Mesh.h"

namespace bundletest {

// A strip of `quads` quads (two triangles each) skinned to two joints, with two blend shapes.
inline engine::Mesh SampleMesh(size_t quads = 2, std::string name = "body") {
  engine::Mesh mesh(std::move(name));
  for (size_t i = 0; i <= quads; ++i) {
    for (int row = 0; row < 2; ++row) {
      const float x = static_cast<float>(i), y = static_cast<float>(row);
      mesh.positions.push_back({x, y, 0.5f * x});
      mesh.normals.push_back({0, 0, 1});
      mesh.uvs.push_back({x / static_cast<float>(quads), y});
      mesh.joints.push_back({0, 1, 0, 0});
      mesh.weights.push_back({1 - y * 0.25f, y * 0.25f, 0, 0});
    }
  }
  for (uint32_t i = 0; i < quads; ++i) {
    const uint32_t a = 2 * i, b = a + 1, c = a + 2, d = a + 3;
    mesh.indices.insert(mesh.indices.end(), {a, c, b, b, c, d});
  }
  mesh.inverseBindMatrices.push_back(engine::Mat4::Identity());
  mesh.inverseBindMatrices.push_back(engine::Mat4::FromTRS({0, -1, 0}, engine::Quat::Euler(0, 90, 0), {1, 1, 1}));
  for (const char* shape : {"mouthOpen", "eyeBlink"}) {
    engine::BlendShape s{shape, {}};
    for (size_t v = 0; v < mesh.positions.size(); ++v) s.deltaPositions.push_back({0, -0.01f * v, 0.001f});
    mesh.blendShapes.push_back(std::move(s));
  }
  return mesh;
}

// An RGBA PNG whose pixel (x, y) is (x, y, x + y, 255), written by libpng.
inline std::vector<uint8_t> SamplePng(uint32_t width, uint32_t height) {
  std::vector<uint8_t> pixels(size_t{width} * height * 4);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = &pixels[(size_t{y} * width + x) * 4];
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      p[2] = static_cast<uint8_t>(x + y);
      p[3] = 255;
    }
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::vector<uint8_t> out(size);
  png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
  out.resize(size);
  return out;
}

// The offset table of a TrueType file with one table entry after it: enough for the tag check.
inline std::vector<uint8_t> SampleFont() {
  return {0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00,
          'h',  'e',  'a',  'd',  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1C, 0x00, 0x00, 0x00, 0x36};
}

inline engine::AnimationClipAsset SampleClip() {
  engine::AnimationClipAsset clip("idle");
  clip.length = 2.0f;
  clip.curves.push_back({"Skeleton/Hips", engine::AnimatedProperty::Position, "", {0, 1, 2},
                         {0, 1, 0, 0, 1.1f, 0, 0, 1, 0}});
  clip.curves.push_back({"Skeleton/Hips/Spine", engine::AnimatedProperty::Rotation, "", {0, 2},
                         {0, 0, 0, 1, 0, 0.7071f, 0, 0.7071f}});
  clip.curves.push_back({"Skeleton", engine::AnimatedProperty::Scale, "", {0.5f}, {1, 1, 1}});
  clip.curves.push_back({"Body", engine::AnimatedProperty::BlendShape, "mouthOpen", {0, 0.25f, 0.25f, 1},
                         {0, 100, 40, 0}});
  return clip;
}

}  // namespace bundletest
