#include "GltfModelBuilder.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace avatar_gen {

tinygltf::Value ToGltfValue(const boost::json::value& value) {
  switch (value.kind()) {
    case boost::json::kind::bool_:
      return tinygltf::Value(value.get_bool());
    case boost::json::kind::int64:
      return tinygltf::Value(static_cast<int>(value.get_int64()));
    case boost::json::kind::uint64:
      return tinygltf::Value(static_cast<int>(value.get_uint64()));
    case boost::json::kind::double_:
      return tinygltf::Value(value.get_double());
    case boost::json::kind::string:
      return tinygltf::Value(std::string(value.get_string()));
    case boost::json::kind::array: {
      tinygltf::Value::Array items;
      for (const auto& item : value.get_array()) items.push_back(ToGltfValue(item));
      return tinygltf::Value(std::move(items));
    }
    case boost::json::kind::object: {
      tinygltf::Value::Object members;
      for (const auto& member : value.get_object()) members[std::string(member.key())] = ToGltfValue(member.value());
      return tinygltf::Value(std::move(members));
    }
    case boost::json::kind::null:
      break;
  }
  return tinygltf::Value();
}

GltfModelBuilder::GltfModelBuilder() {
  model_.asset.version = "2.0";
  model_.asset.generator = "vessa avatar-gen";
  model_.buffers.emplace_back();
  model_.scenes.emplace_back();
  model_.defaultScene = 0;
}

int GltfModelBuilder::AddNode(const std::string& name, int parent, Vec3 translation) {
  tinygltf::Node node;
  node.name = name;
  if (!(translation == Vec3::Zero())) node.translation = {translation.x, translation.y, translation.z};
  model_.nodes.push_back(std::move(node));
  const int index = static_cast<int>(model_.nodes.size() - 1);
  parents_.push_back(parent);
  if (parent < 0) {
    model_.scenes[0].nodes.push_back(index);
  } else {
    model_.nodes[static_cast<size_t>(parent)].children.push_back(index);
  }
  return index;
}

void GltfModelBuilder::SetComponents(int node, const boost::json::array& components) {
  tinygltf::Value::Object extras;
  extras["components"] = ToGltfValue(components);
  model_.nodes.at(static_cast<size_t>(node)).extras = tinygltf::Value(std::move(extras));
}

Vec3 GltfModelBuilder::WorldPosition(int node) const {
  Vec3 world = Vec3::Zero();
  for (int n = node; n >= 0; n = parents_[static_cast<size_t>(n)]) {
    const auto& t = model_.nodes[static_cast<size_t>(n)].translation;
    if (t.size() == 3) world = world + Vec3{static_cast<float>(t[0]), static_cast<float>(t[1]), static_cast<float>(t[2])};
  }
  return world;
}

int GltfModelBuilder::AddAccessor(const void* data, size_t bytes, int componentType, int type, size_t count,
                                  int target, const std::vector<double>& min, const std::vector<double>& max) {
  auto& buffer = model_.buffers[0].data;
  while (buffer.size() % 4 != 0) buffer.push_back(0);
  tinygltf::BufferView view;
  view.buffer = 0;
  view.byteOffset = buffer.size();
  view.byteLength = bytes;
  view.target = target;
  const auto* begin = static_cast<const unsigned char*>(data);
  buffer.insert(buffer.end(), begin, begin + bytes);
  model_.bufferViews.push_back(view);

  tinygltf::Accessor accessor;
  accessor.bufferView = static_cast<int>(model_.bufferViews.size() - 1);
  accessor.componentType = componentType;
  accessor.type = type;
  accessor.count = count;
  accessor.minValues = min;
  accessor.maxValues = max;
  model_.accessors.push_back(accessor);
  return static_cast<int>(model_.accessors.size() - 1);
}

namespace {
void Bounds(const std::vector<Vec3>& points, std::vector<double>& min, std::vector<double>& max) {
  min.assign(3, std::numeric_limits<double>::max());
  max.assign(3, std::numeric_limits<double>::lowest());
  for (const Vec3& p : points) {
    const float c[3] = {p.x, p.y, p.z};
    for (int i = 0; i < 3; ++i) {
      min[static_cast<size_t>(i)] = std::min(min[static_cast<size_t>(i)], static_cast<double>(c[i]));
      max[static_cast<size_t>(i)] = std::max(max[static_cast<size_t>(i)], static_cast<double>(c[i]));
    }
  }
  if (points.empty()) min = max = {0, 0, 0};
}
}  // namespace

int GltfModelBuilder::AddMesh(const std::string& name, const MeshBuilder& mesh) {
  tinygltf::Primitive primitive;
  primitive.mode = TINYGLTF_MODE_TRIANGLES;
  const size_t n = mesh.vertexCount();
  std::vector<double> min, max;
  Bounds(mesh.positions, min, max);
  primitive.attributes["POSITION"] = AddAccessor(mesh.positions.data(), n * sizeof(Vec3), TINYGLTF_COMPONENT_TYPE_FLOAT,
                                                 TINYGLTF_TYPE_VEC3, n, TINYGLTF_TARGET_ARRAY_BUFFER, min, max);
  primitive.attributes["NORMAL"] = AddAccessor(mesh.normals.data(), n * sizeof(Vec3), TINYGLTF_COMPONENT_TYPE_FLOAT,
                                               TINYGLTF_TYPE_VEC3, n, TINYGLTF_TARGET_ARRAY_BUFFER);
  primitive.attributes["TEXCOORD_0"] = AddAccessor(mesh.uvs.data(), n * sizeof(Vec2), TINYGLTF_COMPONENT_TYPE_FLOAT,
                                                   TINYGLTF_TYPE_VEC2, n, TINYGLTF_TARGET_ARRAY_BUFFER);
  primitive.attributes["JOINTS_0"] =
      AddAccessor(mesh.joints.data(), n * sizeof(mesh.joints[0]), TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                  TINYGLTF_TYPE_VEC4, n, TINYGLTF_TARGET_ARRAY_BUFFER);
  primitive.attributes["WEIGHTS_0"] =
      AddAccessor(mesh.weights.data(), n * sizeof(mesh.weights[0]), TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC4,
                  n, TINYGLTF_TARGET_ARRAY_BUFFER);
  std::vector<uint16_t> indices(mesh.indices.begin(), mesh.indices.end());
  primitive.indices = AddAccessor(indices.data(), indices.size() * sizeof(uint16_t),
                                  TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, TINYGLTF_TYPE_SCALAR, indices.size(),
                                  TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
  for (const auto& deltas : mesh.shapeDeltas) {
    Bounds(deltas, min, max);
    primitive.targets.push_back({{"POSITION", AddAccessor(deltas.data(), n * sizeof(Vec3), TINYGLTF_COMPONENT_TYPE_FLOAT,
                                                          TINYGLTF_TYPE_VEC3, n, TINYGLTF_TARGET_ARRAY_BUFFER, min,
                                                          max)}});
  }
  tinygltf::Mesh out;
  out.name = name;
  out.primitives.push_back(std::move(primitive));
  if (!mesh.shapeNames.empty()) {
    tinygltf::Value::Array names;
    for (const auto& shape : mesh.shapeNames) names.emplace_back(shape);
    tinygltf::Value::Object extras;
    extras["targetNames"] = tinygltf::Value(std::move(names));
    out.extras = tinygltf::Value(std::move(extras));
    out.weights.assign(mesh.shapeNames.size(), 0.0);
  }
  model_.meshes.push_back(std::move(out));
  return static_cast<int>(model_.meshes.size() - 1);
}

int GltfModelBuilder::AddSkin(const std::string& name, const std::vector<int>& joints, int skeleton) {
  std::vector<engine::Mat4> inverseBinds;
  for (const int joint : joints) {
    const Vec3 p = WorldPosition(joint);
    inverseBinds.push_back(engine::Mat4::FromTRS(Vec3{-p.x, -p.y, -p.z}, engine::Quat::Identity(), Vec3::One()));
  }
  tinygltf::Skin skin;
  skin.name = name;
  skin.joints = joints;
  skin.skeleton = skeleton;
  skin.inverseBindMatrices = AddAccessor(inverseBinds.data(), inverseBinds.size() * sizeof(engine::Mat4),
                                         TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_MAT4, inverseBinds.size(), 0);
  model_.skins.push_back(std::move(skin));
  return static_cast<int>(model_.skins.size() - 1);
}

void GltfModelBuilder::SetMesh(int node, int mesh, int skin) {
  auto& n = model_.nodes.at(static_cast<size_t>(node));
  n.mesh = mesh;
  n.skin = skin;
}

int GltfModelBuilder::AddAnimation(const std::string& name, const std::vector<Track>& tracks) {
  tinygltf::Animation animation;
  animation.name = name;
  for (const Track& track : tracks) {
    const size_t keys = track.times.size();
    const int width = track.property == "rotation" ? TINYGLTF_TYPE_VEC4 : TINYGLTF_TYPE_VEC3;
    const size_t perKey = width == TINYGLTF_TYPE_VEC4 ? 4 : 3;
    // glTF asks for the bounds of a sampler's input.
    const std::vector<double> min{track.times.empty() ? 0.0 : track.times.front()};
    const std::vector<double> max{track.times.empty() ? 0.0 : track.times.back()};
    tinygltf::AnimationSampler sampler;
    sampler.input = AddAccessor(track.times.data(), keys * sizeof(float), TINYGLTF_COMPONENT_TYPE_FLOAT,
                                TINYGLTF_TYPE_SCALAR, keys, 0, min, max);
    sampler.output = AddAccessor(track.values.data(), keys * perKey * sizeof(float), TINYGLTF_COMPONENT_TYPE_FLOAT,
                                 width, keys, 0);
    sampler.interpolation = "LINEAR";
    animation.samplers.push_back(sampler);
    tinygltf::AnimationChannel channel;
    channel.sampler = static_cast<int>(animation.samplers.size() - 1);
    channel.target_node = track.node;
    channel.target_path = track.property;
    animation.channels.push_back(channel);
  }
  model_.animations.push_back(std::move(animation));
  return static_cast<int>(model_.animations.size() - 1);
}

bool GltfModelBuilder::Write(const std::string& path, std::string& error) {
  model_.buffers[0].uri.clear();
  tinygltf::TinyGLTF writer;
  if (!writer.WriteGltfSceneToFile(&model_, path, true, true, true, false)) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace avatar_gen
