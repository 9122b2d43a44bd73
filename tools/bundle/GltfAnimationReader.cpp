/*
 * Pulls key times and values out of accessors and lays them out curve by curve. ReadAll hands each
 * animation to Read, which checks a channel's references, keys and value count before building
 * curves from it. A weights channel fans out into one curve per morph target, named by
 * TargetNames; other channels give one curve. The node paths and the reachability flags are
 * borrowed from the caller, need one entry per node of the model and must outlive the reader. The
 * first fault throws, so the caller gets all the clips or none.
 */
#include "GltfAnimationReader.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "BuildError.h"

namespace bundle {

using engine::AnimatedProperty;
using engine::AnimationClipAsset;
using engine::AnimationCurve;

// reader_ is built from the member label_, because the parameter has been moved from by then. This
// relies on label_ being declared before reader_: members are initialized in the order of their
// declaration.
GltfAnimationReader::GltfAnimationReader(const tinygltf::Model& model, std::string label,
                                         const std::vector<std::string>& paths, const std::vector<bool>& inPrefab)
    : model_(model), label_(std::move(label)), paths_(paths), inPrefab_(inPrefab), reader_(model, label_) {}

void GltfAnimationReader::Fail(const std::string& fault) const { throw BuildError(label_ + ": " + fault); }

std::vector<std::shared_ptr<AnimationClipAsset>> GltfAnimationReader::ReadAll() const {
  std::vector<std::shared_ptr<AnimationClipAsset>> clips;
  std::set<std::string> names;
  for (size_t a = 0; a < model_.animations.size(); ++a) {
    auto clip = Read(a);
    // The set spans the whole model, so the clash is found whichever two animations share the
    // name.
    if (!names.insert(clip->name()).second) Fail("names two animations \"" + clip->name() + "\"");
    clips.push_back(std::move(clip));
  }
  return clips;
}

std::vector<std::string> GltfAnimationReader::TargetNames(int node, const std::string& what) const {
  // No range check here: Read has already tested the node index. The mesh index is tested below,
  // before it is used.
  const tinygltf::Node& n = model_.nodes[static_cast<size_t>(node)];
  if (n.mesh < 0 || static_cast<size_t>(n.mesh) >= model_.meshes.size() || model_.meshes[static_cast<size_t>(n.mesh)].primitives.empty() ||
      model_.meshes[static_cast<size_t>(n.mesh)].primitives[0].targets.empty()) {
    Fail(what + " animates weights of a node without morph targets");
  }
  const tinygltf::Mesh& mesh = model_.meshes[static_cast<size_t>(n.mesh)];
  // The first primitive speaks for the whole mesh, since the mesh conversion refuses primitives
  // whose target counts differ.
  const size_t count = mesh.primitives[0].targets.size();
  std::vector<std::string> names;
  if (mesh.extras.IsObject() && mesh.extras.Has("targetNames")) {
    const auto& list = mesh.extras.Get("targetNames");
    // A list shorter than the target count ends the loop early and fails the size test below; an
    // item that is not a string keeps its place as an empty name.
    for (size_t i = 0; list.IsArray() && i < list.ArrayLen() && i < count; ++i) {
      const auto& item = list.Get(static_cast<int>(i));
      names.push_back(item.IsString() ? item.Get<std::string>() : std::string());
    }
  }
  // The mesh conversion refuses wrong target names; here only the fallback names are made.
  if (names.size() != count) {
    // All or nothing: a partial list is dropped. Three targets without a list become shape0,
    // shape1 and shape2, the same names ReadMesh gives, so that curves and blend shapes match by
    // name.
    names.clear();
    for (size_t i = 0; i < count; ++i) names.push_back("shape" + std::to_string(i));
  }
  return names;
}

std::shared_ptr<AnimationClipAsset> GltfAnimationReader::Read(size_t index) const {
  const tinygltf::Animation& animation = model_.animations[index];
  const std::string what = "animation " + std::to_string(index) + " \"" + animation.name + "\"";
  if (animation.name.empty()) Fail("animation " + std::to_string(index) + " has no name; clips are found by name");
  if (animation.channels.empty()) Fail(what + " has no channels");
  auto clip = std::make_shared<AnimationClipAsset>(animation.name);
  // Pairs of node and target path seen so far in this animation; another animation may move the
  // same node again.
  std::set<std::pair<int, std::string>> animated;
  for (size_t c = 0; c < animation.channels.size(); ++c) {
    const tinygltf::AnimationChannel& channel = animation.channels[c];
    const std::string where = what + " channel " + std::to_string(c);
    if (channel.sampler < 0 || static_cast<size_t>(channel.sampler) >= animation.samplers.size()) {
      Fail(where + " names sampler " + std::to_string(channel.sampler) + ", which does not exist");
    }
    if (channel.target_node < 0 || static_cast<size_t>(channel.target_node) >= model_.nodes.size()) {
      Fail(where + " targets node " + std::to_string(channel.target_node) + ", which does not exist");
    }
    // Must come before the path is looked up. GltfConverter leaves an unreachable node's path
    // empty, which is also the root's path, so the curve would land on the root.
    if (!inPrefab_[static_cast<size_t>(channel.target_node)]) {
      Fail(where + " targets node " + std::to_string(channel.target_node) + ", which is outside the prefab");
    }
    AnimatedProperty property;
    size_t width = 0;
    int type = TINYGLTF_TYPE_SCALAR;
    if (channel.target_path == "translation") {
      property = AnimatedProperty::Position, width = 3, type = TINYGLTF_TYPE_VEC3;
    } else if (channel.target_path == "rotation") {
      property = AnimatedProperty::Rotation, width = 4, type = TINYGLTF_TYPE_VEC4;
    } else if (channel.target_path == "scale") {
      property = AnimatedProperty::Scale, width = 3, type = TINYGLTF_TYPE_VEC3;
    } else if (channel.target_path == "weights") {
      property = AnimatedProperty::BlendShape, width = 1;
    } else {
      Fail(where + " has target path \"" + channel.target_path + "\"; only translation, rotation, scale and weights animate");
    }
    if (!animated.insert({channel.target_node, channel.target_path}).second) {
      Fail(where + " animates the " + channel.target_path + " of node " + std::to_string(channel.target_node) +
           " a second time");
    }
    const tinygltf::AnimationSampler& sampler = animation.samplers[static_cast<size_t>(channel.sampler)];
    const bool step = sampler.interpolation == "STEP";
    if (sampler.interpolation != "LINEAR" && !step) {
      Fail(where + " uses " + sampler.interpolation + " interpolation; only LINEAR and STEP keys can be carried");
    }
    const std::vector<float> times = reader_.Floats(sampler.input, TINYGLTF_TYPE_SCALAR, where + " key times", false);
    if (times.empty()) Fail(where + " has no keys");
    for (size_t k = 0; k < times.size(); ++k) {
      // Equal times are refused too. The double keys of a step are made further down and are the
      // only ones to share a time.
      if (times[k] < 0 || (k > 0 && times[k] <= times[k - 1])) {
        Fail(where + " has key times that are negative or not ascending at key " + std::to_string(k));
      }
    }
    std::vector<std::string> shapes;
    if (property == AnimatedProperty::BlendShape) shapes = TargetNames(channel.target_node, where);
    // Floats stored for one key: 3 for a position, 4 for a rotation, and for weights one per morph
    // target.
    const size_t perKey = width * (shapes.empty() ? 1 : shapes.size());
    // Count is in elements, not floats: 10 rotation keys need 10 VEC4 elements, while 10 weight
    // keys on 3 targets need 30 scalars.
    const size_t outputs = reader_.Count(sampler.output, where + " values");
    if (outputs != times.size() * (shapes.empty() ? 1 : shapes.size())) {
      Fail(where + " has " + std::to_string(outputs) + " values for " + std::to_string(times.size()) + " keys");
    }
    // Weights are normalized integers or floats; transforms are floats.
    std::vector<float> values = reader_.Floats(sampler.output, type, where + " values", property == AnimatedProperty::BlendShape);
    if (property == AnimatedProperty::Rotation) {
      for (size_t k = 0; k < times.size(); ++k) {
        float* q = &values[k * 4];
        const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        // The tolerance lets rounding through: a length of 0.9995 is accepted and scaled to 1
        // below, 0.99 is refused.
        if (std::fabs(length - 1) > 1e-3f) Fail(where + " key " + std::to_string(k) + " is not a unit quaternion");
        for (int i = 0; i < 4; ++i) q[i] /= length;
      }
    }
    const std::string& path = paths_[static_cast<size_t>(channel.target_node)];
    const size_t curves = shapes.empty() ? 1 : shapes.size();
    for (size_t s = 0; s < curves; ++s) {
      AnimationCurve curve;
      curve.path = path;
      curve.property = property;
      if (!shapes.empty()) curve.blendShape = shapes[s];
      // Weights are stored key by key with all targets together. With 3 targets, key 1 of target 2
      // is at 1 * 3 + 2 * 1 + 0 = 5.
      const auto value = [&](size_t key, size_t i) { return values[key * perKey + s * width + i]; };
      for (size_t k = 0; k < times.size(); ++k) {
        // A step holds its value up to the next key, where the curve jumps.
        if (step && k > 0) {
          // Keys at 0, 1 and 2 with values a, b and c become times 0, 1, 1, 2, 2 and values a, a,
          // b, b, c. The old value must go in before the new one at the shared time; the first key
          // has no predecessor and stays single.
          curve.times.push_back(times[k]);
          for (size_t i = 0; i < width; ++i) curve.values.push_back(value(k - 1, i));
        }
        curve.times.push_back(times[k]);
        for (size_t i = 0; i < width; ++i) curve.values.push_back(value(k, i));
      }
      // Channels may end at different times, so the longest one decides. back() has an element
      // because empty key times were refused above.
      clip->length = std::max(clip->length, times.back());
      clip->curves.push_back(std::move(curve));
    }
  }
  std::string why;
  if (!clip->Valid(&why)) Fail(what + " is not a valid clip: " + why);
  return clip;
}

}  // namespace bundle
