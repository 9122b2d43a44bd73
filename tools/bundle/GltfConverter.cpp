/*
 * Turns the scene of a glTF model into a prefab written as JSON, the meshes it refers to and its
 * animation clips. The public entry points all end in Conversion::Run, which links parents, walks
 * down from the single root to give each reachable node its path, writes the nodes while creating
 * meshes as it meets them, and reads the clips last. Bones and curves are addressed by path, so
 * the paths must be complete before a node is written. Prefab and meshes are tied together by mesh
 * name. A fault throws BuildError, so there is no partial result.
 */
#include "GltfConverter.h"

#include <boost/json.hpp>
#include <cmath>
#include <map>
#include <set>

#include <tiny_gltf.h>

#include "BuildError.h"
#include "GltfAccessorReader.h"
#include "GltfAnimationReader.h"
#include "JsonNumber.h"
#include "platform/assets/Asset.h"
#include "platform/assets/Prefab.h"

namespace bundle {

namespace json = boost::json;
using engine::Mat4;
using engine::Quat;
using engine::Vec3;

namespace {

// Images are not part of our bundles' meshes; the loader is told to leave them undecoded.
bool IgnoreImage(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) {
  // True reports success to the loader, so an image does not make the whole load fail.
  return true;
}

// Converts recursively, so nested arrays and objects keep their shape. The place in `where` is
// handed down unchanged and names the outermost value in the error, not the nested one.
json::value ToJson(const tinygltf::Value& value, const std::string& where) {
  switch (value.Type()) {
    case tinygltf::NULL_TYPE: return nullptr;
    case tinygltf::BOOL_TYPE: return value.Get<bool>();
    case tinygltf::INT_TYPE: return static_cast<int64_t>(value.Get<int>());
    case tinygltf::REAL_TYPE: return value.Get<double>();
    case tinygltf::STRING_TYPE: return json::string(value.Get<std::string>());
    case tinygltf::ARRAY_TYPE: {
      json::array out;
      for (size_t i = 0; i < value.ArrayLen(); ++i) out.push_back(ToJson(value.Get(static_cast<int>(i)), where));
      return out;
    }
    case tinygltf::OBJECT_TYPE: {
      json::object out;
      for (const auto& key : value.Keys()) out[key] = ToJson(value.Get(key), where);
      return out;
    }
    default:
      throw BuildError(where + " holds binary data, which extras cannot carry");
  }
}

// Refuses NaN and both infinities. An empty list passes, so callers test the size as well.
bool Finite(const std::vector<double>& values) {
  for (const double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// Translation, rotation and scale of a column-major matrix without shear.
void Decompose(const std::vector<double>& m, Vec3& t, Quat& r, Vec3& s) {
  // Column c starts at m[c * 4], which puts the translation at 12 to 14. The bottom row, m[3],
  // m[7], m[11] and m[15], is not read.
  t = {static_cast<float>(m[12]), static_cast<float>(m[13]), static_cast<float>(m[14])};
  const auto column = [&](int c) { return Vec3{static_cast<float>(m[c * 4]), static_cast<float>(m[c * 4 + 1]), static_cast<float>(m[c * 4 + 2])}; };
  Vec3 x = column(0), y = column(1), z = column(2);
  s = {engine::Length(x), engine::Length(y), engine::Length(z)};
  // Lengths are positive, so a mirroring matrix needs one negative scale or the axes would not
  // form a rotation. Columns (-2,0,0), (0,1,0), (0,0,1) give a product of -2, so the scale becomes
  // (-2,1,1) and the rotation identity. A mirror on another axis also ends up on x, with a
  // rotation that makes up for it.
  if (engine::Dot(engine::Cross(x, y), z) < 0) s.x = -s.x;
  // Dividing by the signed scale turns a mirrored x axis back. An axis scaled to zero has no
  // direction left, so a unit axis stands in and the division by zero is avoided.
  x = s.x != 0 ? x * (1 / s.x) : Vec3{1, 0, 0};
  y = s.y != 0 ? y * (1 / s.y) : Vec3{0, 1, 0};
  z = s.z != 0 ? z * (1 / s.z) : Vec3{0, 0, 1};
  // Rotation matrix rows/columns: r(row, col) = column(col)[row].
  const float m00 = x.x, m11 = y.y, m22 = z.z;
  const float trace = m00 + m11 + m22;
  // Each branch takes its square root from the largest part of the quaternion, so the divisor
  // stays well away from zero. A quarter turn about z has trace 1, k = 0.5 / sqrt(2) = 0.354, and
  // gives z = 2 * 0.354 = 0.707 and w = 0.25 / 0.354 = 0.707.
  if (trace > 0) {
    const float k = 0.5f / std::sqrt(trace + 1);
    r = {(y.z - z.y) * k, (z.x - x.z) * k, (x.y - y.x) * k, 0.25f / k};
  } else if (m00 > m11 && m00 > m22) {
    const float k = 2 * std::sqrt(1 + m00 - m11 - m22);
    r = {0.25f * k, (y.x + x.y) / k, (z.x + x.z) / k, (y.z - z.y) / k};
  } else if (m11 > m22) {
    const float k = 2 * std::sqrt(1 + m11 - m00 - m22);
    r = {(y.x + x.y) / k, 0.25f * k, (z.y + y.z) / k, (z.x - x.z) / k};
  } else {
    // A half turn about z has the diagonal -1, -1, 1 and trace -1, for which the first branch
    // would take the root of zero. Here k = 2 * sqrt(4) = 4, so z = 1 and the rest are 0.
    const float k = 2 * std::sqrt(1 + m22 - m00 - m11);
    r = {(z.x + x.z) / k, (z.y + y.z) / k, 0.25f * k, (x.y - y.x) / k};
  }
}

json::array Floats(std::initializer_list<float> values) {
  json::array out;
  for (const float v : values) out.push_back(JsonNumber(v));
  return out;
}

// Holds the state of one conversion and is meant for a single Run: the node count, the mesh names
// and the reachability flags build up as it goes. It keeps a reference to the model, which must
// outlive it.
class Conversion {
 public:
  Conversion(const tinygltf::Model& model, std::string label)
      : model_(model), label_(std::move(label)), reader_(model, label_) {}

  ConvertedModel Run() {
    if (model_.scenes.empty()) Fail("has no scene");
    // A negative index means the file names no default scene; the first one is taken then.
    const int sceneIndex = model_.defaultScene >= 0 ? model_.defaultScene : 0;
    if (static_cast<size_t>(sceneIndex) >= model_.scenes.size()) Fail("names a default scene that does not exist");
    const auto& roots = model_.scenes[static_cast<size_t>(sceneIndex)].nodes;
    if (roots.size() != 1) {
      Fail("has " + std::to_string(roots.size()) + " root nodes in its scene; a prefab has exactly one");
    }
    // Comes before the walk, which uses child indices without testing them and relies on each node
    // having at most one parent.
    LinkParents();
    const int root = roots[0];
    CheckNode(root, "the scene's root");
    paths_.assign(model_.nodes.size(), std::string());
    reachable_.assign(model_.nodes.size(), false);
    // The root's own path is empty, so paths below it do not contain the root's name.
    WalkPaths(root, "", 0);

    ConvertedModel out;
    out.name = model_.nodes[static_cast<size_t>(root)].name;
    // Fills meshes_ on the way, so the meshes can be moved out only afterwards.
    out.prefab = NodeJson(root);
    out.meshes = std::move(meshes_);
    // Comes after NodeJson so that ReadMesh has already refused bad morph target names, which the
    // animation reader does not report itself.
    out.clips = GltfAnimationReader(model_, label_, paths_, reachable_).ReadAll();
    return out;
  }

 private:
  [[noreturn]] void Fail(const std::string& fault) const { throw BuildError(label_ + ": " + fault); }

  void CheckNode(int index, const std::string& what) const {
    if (index < 0 || static_cast<size_t>(index) >= model_.nodes.size()) {
      Fail(what + " is node " + std::to_string(index) + ", which does not exist");
    }
  }

  std::string NodeName(int index) const {
    return "node " + std::to_string(index) + " \"" + model_.nodes[static_cast<size_t>(index)].name + "\"";
  }

  // Covers all nodes of the model, not just those in the scene, so a bad child index is a fault
  // even in an unused branch.
  void LinkParents() {
    parents_.assign(model_.nodes.size(), -1);
    for (size_t n = 0; n < model_.nodes.size(); ++n) {
      for (const int child : model_.nodes[n].children) {
        CheckNode(child, NodeName(static_cast<int>(n)) + "'s child");
        if (child == static_cast<int>(n)) Fail(NodeName(child) + " is its own child");
        // Also catches a node that is listed twice among the children of the same parent.
        if (parents_[static_cast<size_t>(child)] >= 0) Fail(NodeName(child) + " has two parents");
        parents_[static_cast<size_t>(child)] = static_cast<int>(n);
      }
    }
  }

  void WalkPaths(int index, const std::string& path, int depth) {
    // The root has depth 0, and a depth equal to the limit is still accepted. This also bounds the
    // recursion here and in NodeJson, which goes down the same tree.
    if (depth > engine::Prefab::kMaxDepth) {
      Fail("nests nodes deeper than " + std::to_string(engine::Prefab::kMaxDepth) + " (or in a cycle)");
    }
    if (++nodeCount_ > engine::Prefab::kMaxNodes) {
      Fail("has more than " + std::to_string(engine::Prefab::kMaxNodes) + " nodes");
    }
    const tinygltf::Node& node = model_.nodes[static_cast<size_t>(index)];
    // With at most one parent per node, the walk can only come back to a node through a cycle that
    // contains the root, such as 0 to 1 to 0.
    if (reachable_[static_cast<size_t>(index)]) Fail(NodeName(index) + " is reached twice (a cycle)");
    if (node.name.empty()) Fail("node " + std::to_string(index) + " has no name; node paths need one");
    // The slash separates path steps: a node "a/b" would have the same path as a node "b" under
    // "a".
    if (node.name.find('/') != std::string::npos) Fail(NodeName(index) + " has a '/' in its name");
    reachable_[static_cast<size_t>(index)] = true;
    paths_[static_cast<size_t>(index)] = path;
    std::set<std::string> names;
    for (const int child : node.children) {
      const std::string& name = model_.nodes[static_cast<size_t>(child)].name;
      // Only siblings have to differ. The same name under another parent gives another path.
      if (!names.insert(name).second) {
        Fail(NodeName(index) + " has two children named \"" + name + "\"; their paths would be the same");
      }
      // Under the root a child "hip" has the path "hip", and its child "leg" has "hip/leg".
      WalkPaths(child, path.empty() ? name : path + "/" + name, depth + 1);
    }
  }

  // Writes the node and, recursively, everything below it. Values equal to the defaults are left
  // out, as are empty component and child lists, so a missing key stands for the default.
  json::object NodeJson(int index) {
    const tinygltf::Node& node = model_.nodes[static_cast<size_t>(index)];
    json::object out;
    out["name"] = node.name;
    if (node.extras.IsObject() && node.extras.Has("active")) {
      const auto& active = node.extras.Get("active");
      if (!active.IsBool()) Fail(NodeName(index) + ": extras \"active\" is not true or false");
      // Only false is written; true is the same as leaving the key out.
      if (!active.Get<bool>()) out["active"] = false;
    }
    Vec3 t = Vec3::Zero(), s = Vec3::One();
    Quat r = Quat::Identity();
    // A matrix takes precedence: when there is one, translation, rotation and scale are not looked
    // at.
    if (!node.matrix.empty()) {
      if (node.matrix.size() != 16 || !Finite(node.matrix)) Fail(NodeName(index) + " has a damaged matrix");
      Decompose(node.matrix, t, r, s);
    } else {
      if ((!node.translation.empty() && (node.translation.size() != 3 || !Finite(node.translation))) ||
          (!node.rotation.empty() && (node.rotation.size() != 4 || !Finite(node.rotation))) ||
          (!node.scale.empty() && (node.scale.size() != 3 || !Finite(node.scale)))) {
        Fail(NodeName(index) + " has a damaged translation, rotation or scale");
      }
      const auto f = [](double v) { return static_cast<float>(v); };
      if (node.translation.size() == 3) t = {f(node.translation[0]), f(node.translation[1]), f(node.translation[2])};
      if (node.rotation.size() == 4) {
        r = {f(node.rotation[0]), f(node.rotation[1]), f(node.rotation[2]), f(node.rotation[3])};
      }
      if (node.scale.size() == 3) s = {f(node.scale[0]), f(node.scale[1]), f(node.scale[2])};
    }
    if (!(t == Vec3::Zero())) out["position"] = Floats({t.x, t.y, t.z});
    if (!(r == Quat::Identity())) out["rotation"] = Floats({r.x, r.y, r.z, r.w});
    if (!(s == Vec3::One())) out["scale"] = Floats({s.x, s.y, s.z});

    json::array components;
    // The mesh component goes in first, ahead of those listed in the extras.
    if (node.mesh >= 0) components.push_back(SkinnedMeshJson(index));
    if (node.extras.IsObject() && node.extras.Has("components")) {
      const json::value extra = ToJson(node.extras.Get("components"), NodeName(index) + "'s extras");
      if (!extra.is_array()) Fail(NodeName(index) + ": extras \"components\" is not an array");
      for (const json::value& component : extra.get_array()) {
        const json::object* c = component.if_object();
        // Only the outline is checked here: a type text, and objects for fields and resources if
        // present. Whether the type or its fields exist is not tested, and the component is copied
        // as it stands.
        if (!c || !c->contains("type") || !c->at("type").is_string()) {
          Fail(NodeName(index) + ": a component in its extras has no \"type\" text");
        }
        if (c->contains("fields") && !c->at("fields").is_object()) {
          Fail(NodeName(index) + ": the \"fields\" of component " + std::string(c->at("type").get_string()) +
               " are not an object");
        }
        if (c->contains("resources") && !c->at("resources").is_object()) {
          Fail(NodeName(index) + ": the \"resources\" of component " + std::string(c->at("type").get_string()) +
               " are not an object");
        }
        components.push_back(component);
      }
    }
    if (!components.empty()) out["components"] = std::move(components);

    json::array children;
    for (const int child : node.children) children.push_back(NodeJson(child));
    if (!children.empty()) out["children"] = std::move(children);
    return out;
  }

  // Builds the component that ties a mesh to its bones. The bones are listed in the order of the
  // skin's joints, because the joint slots stored per vertex and the inverse bind matrices both
  // count in that order.
  json::object SkinnedMeshJson(int index) {
    const tinygltf::Node& node = model_.nodes[static_cast<size_t>(index)];
    if (static_cast<size_t>(node.mesh) >= model_.meshes.size()) Fail(NodeName(index) + " names a missing mesh");
    json::array bones;
    std::string rootBone;
    std::vector<Mat4> inverseBinds;
    if (node.skin >= 0) {
      if (static_cast<size_t>(node.skin) >= model_.skins.size()) Fail(NodeName(index) + " names a missing skin");
      const tinygltf::Skin& skin = model_.skins[static_cast<size_t>(node.skin)];
      const std::string what = "skin " + std::to_string(node.skin) + " \"" + skin.name + "\"";
      if (skin.joints.empty()) Fail(what + " has no joints");
      // Joint slots are held as uint16_t, so the list must not outgrow what they can address.
      if (skin.joints.size() > 65535) Fail(what + " has more joints than a mesh can index");
      // A joint may be any node of the prefab, even one that NodeJson has not written yet; its
      // path is known from the walk.
      for (const int joint : skin.joints) bones.emplace_back(PathOf(joint, what + "'s joint"));
      // A skin that names no skeleton node uses its first joint as the root bone.
      rootBone = PathOf(skin.skeleton >= 0 ? skin.skeleton : skin.joints[0], what + "'s skeleton");
      if (skin.inverseBindMatrices >= 0) {
        const auto values = reader_.Floats(skin.inverseBindMatrices, TINYGLTF_TYPE_MAT4, what + " inverse bind matrices", false);
        // Must come before the copy below, which reads 16 floats for each joint.
        if (values.size() != skin.joints.size() * 16) Fail(what + " has not one inverse bind matrix per joint");
        inverseBinds.resize(skin.joints.size());
        for (size_t j = 0; j < inverseBinds.size(); ++j) {
          for (size_t k = 0; k < 16; ++k) inverseBinds[j].m[k] = values[j * 16 + k];
        }
      } else {
        // Without matrices in the file each joint gets identity, which keeps one matrix per bone.
        inverseBinds.assign(skin.joints.size(), Mat4::Identity());
      }
    } else {
      // A mesh without a skin follows its own node: one bone, the node, bound where it stands.
      rootBone = paths_[static_cast<size_t>(index)];
      bones.emplace_back(rootBone);
      inverseBinds.assign(1, Mat4::Identity());
    }
    // The matrices are used only if this pair of mesh and skin is new; otherwise the name of the
    // existing resource comes back.
    const std::string meshName = MeshResource(node.mesh, node.skin, std::move(inverseBinds));
    json::object component;
    component["type"] = "SkinnedMesh";
    component["resources"] = json::object{{"mesh", {{"kind", engine::AssetKindName(engine::AssetKind::Mesh)}, {"name", meshName}}}};
    component["fields"] = json::object{{"rootBone", rootBone}, {"bones", std::move(bones)}};
    return component;
  }

  // The reachability test matters because an unreachable node has an empty path, which would be
  // taken for the root.
  std::string PathOf(int node, const std::string& what) const {
    CheckNode(node, what);
    if (!reachable_[static_cast<size_t>(node)]) Fail(what + " is " + NodeName(node) + ", which is outside the prefab");
    return paths_[static_cast<size_t>(node)];
  }

  // The Mesh resource of a glTF mesh bound to one skin (or to its node), made once per pair.
  std::string MeshResource(int meshIndex, int skinIndex, std::vector<Mat4> inverseBinds) {
    // The skin is part of the key because the inverse bind matrices are stored in the mesh. A mesh
    // used with skin 0 and on a plain node has the keys (2, 0) and (2, -1) and becomes two
    // resources.
    const auto key = std::make_pair(meshIndex, skinIndex);
    if (auto it = meshNames_.find(key); it != meshNames_.end()) return it->second;
    const tinygltf::Mesh& source = model_.meshes[static_cast<size_t>(meshIndex)];
    std::string name = source.name.empty() ? "mesh" + std::to_string(meshIndex) : source.name;
    // Names must be unique since the prefab finds a mesh by name. If "body" is taken, the next one
    // becomes "body_skin1" or "body_node"; if that is taken too, the conversion fails.
    if (!usedNames_.insert(name).second) {
      name += "_" + (skinIndex >= 0 ? "skin" + std::to_string(skinIndex) : std::string("node"));
      if (!usedNames_.insert(name).second) Fail("mesh names \"" + name + "\" twice");
    }
    auto mesh = std::make_shared<engine::Mesh>(name);
    ReadMesh(source, meshIndex, skinIndex >= 0, *mesh);
    mesh->inverseBindMatrices = std::move(inverseBinds);
    // ReadMesh does not know the number of joints, so slots are checked here. All four slots of a
    // vertex count, even one with weight 0. An unskinned mesh has slot 0 and one matrix, so it
    // passes.
    for (const auto& j : mesh->joints) {
      for (const uint16_t slot : j) {
        if (slot >= mesh->inverseBindMatrices.size()) {
          Fail("mesh \"" + name + "\" uses joint " + std::to_string(slot) + ", past the " +
               std::to_string(mesh->inverseBindMatrices.size()) + " joints of its skin");
        }
      }
    }
    std::string why;
    if (!mesh->Valid(&why)) Fail("mesh \"" + name + "\" is not valid: " + why);
    meshes_.push_back(mesh);
    meshNames_[key] = name;
    return name;
  }

  // Joins all primitives into one set of vertex arrays and one index list. Each array that is used
  // must grow by the same count per primitive, or the attributes of later vertices would be
  // shifted.
  void ReadMesh(const tinygltf::Mesh& source, int meshIndex, bool skinned, engine::Mesh& mesh) const {
    const std::string what = "mesh " + std::to_string(meshIndex) + " \"" + source.name + "\"";
    if (source.primitives.empty()) Fail(what + " has no primitives");
    const auto has = [](const tinygltf::Primitive& p, const char* attribute) { return p.attributes.count(attribute) > 0; };
    const tinygltf::Primitive& first = source.primitives[0];
    // The first primitive decides which attributes the mesh has; the others must match it.
    const bool normals = has(first, "NORMAL"), uvs = has(first, "TEXCOORD_0");
    const bool joints = has(first, "JOINTS_0"), weights = has(first, "WEIGHTS_0");
    if (skinned && !(joints && weights)) Fail(what + " is skinned but lacks JOINTS_0 or WEIGHTS_0");
    if (joints != weights) Fail(what + " has only one of JOINTS_0 and WEIGHTS_0");
    const size_t targets = first.targets.size();
    std::vector<std::string> shapeNames;
    if (source.extras.IsObject() && source.extras.Has("targetNames")) {
      const auto& names = source.extras.Get("targetNames");
      // The count must match exactly, because names are assigned to targets by position.
      if (!names.IsArray() || names.ArrayLen() != targets) Fail(what + ": extras \"targetNames\" is not one name per morph target");
      std::set<std::string> seen;
      for (size_t i = 0; i < names.ArrayLen(); ++i) {
        const auto& n = names.Get(static_cast<int>(i));
        if (!n.IsString() || n.Get<std::string>().empty()) Fail(what + ": a morph target name is not a text");
        if (!seen.insert(n.Get<std::string>()).second) Fail(what + " names two morph targets \"" + n.Get<std::string>() + "\"");
        shapeNames.push_back(n.Get<std::string>());
      }
    } else {
      // TargetNames in the animation reader makes the same names; change both together or weight
      // curves lose their blend shape.
      for (size_t i = 0; i < targets; ++i) shapeNames.push_back("shape" + std::to_string(i));
    }
    mesh.blendShapes.resize(targets);
    for (size_t i = 0; i < targets; ++i) mesh.blendShapes[i].name = shapeNames[i];

    for (size_t p = 0; p < source.primitives.size(); ++p) {
      const tinygltf::Primitive& prim = source.primitives[p];
      const std::string where = what + " primitive " + std::to_string(p);
      // -1 is a mode that was not set, which counts as triangles, the glTF default.
      if (prim.mode != -1 && prim.mode != TINYGLTF_MODE_TRIANGLES) Fail(where + " is not made of triangles");
      if (!has(prim, "POSITION")) Fail(where + " has no POSITION");
      if (has(prim, "NORMAL") != normals || has(prim, "TEXCOORD_0") != uvs || has(prim, "JOINTS_0") != joints ||
          has(prim, "WEIGHTS_0") != weights || prim.targets.size() != targets) {
        Fail(where + " has other attributes or morph targets than the mesh's first primitive");
      }
      // Vertices already in the mesh. If the first primitive has 4, index 0 of the second becomes
      // 4.
      const size_t base = mesh.positions.size();
      const auto positions = reader_.Floats(prim.attributes.at("POSITION"), TINYGLTF_TYPE_VEC3, where + " POSITION", false);
      const size_t count = positions.size() / 3;
      // Keeps base plus any index of this primitive within 32 bits.
      if (base + count > UINT32_MAX) Fail(where + " makes the mesh too large");
      for (size_t v = 0; v < count; ++v) mesh.positions.push_back({positions[v * 3], positions[v * 3 + 1], positions[v * 3 + 2]});
      // Returns the accessor only once its count equals that of POSITION, so the loops below can
      // run to `count` without reading past the values.
      const auto expect = [&](const char* attribute) {
        const size_t n = reader_.Count(prim.attributes.at(attribute), where + " " + attribute);
        if (n != count) Fail(where + " " + attribute + " has " + std::to_string(n) + " elements for " + std::to_string(count) + " vertices");
        return prim.attributes.at(attribute);
      };
      if (normals) {
        const auto values = reader_.Floats(expect("NORMAL"), TINYGLTF_TYPE_VEC3, where + " NORMAL", false);
        for (size_t v = 0; v < count; ++v) mesh.normals.push_back({values[v * 3], values[v * 3 + 1], values[v * 3 + 2]});
      }
      if (uvs) {
        const auto values = reader_.Floats(expect("TEXCOORD_0"), TINYGLTF_TYPE_VEC2, where + " TEXCOORD_0", true);
        for (size_t v = 0; v < count; ++v) mesh.uvs.push_back({values[v * 2], values[v * 2 + 1]});
      }
      if (skinned) {
        const auto j = reader_.Joints(expect("JOINTS_0"), where + " JOINTS_0");
        mesh.joints.insert(mesh.joints.end(), j.begin(), j.end());
        const auto w = reader_.Floats(expect("WEIGHTS_0"), TINYGLTF_TYPE_VEC4, where + " WEIGHTS_0", true);
        for (size_t v = 0; v < count; ++v) mesh.weights.push_back({w[v * 4], w[v * 4 + 1], w[v * 4 + 2], w[v * 4 + 3]});
      } else {
        // Puts each vertex fully on slot 0, the node's own bone. Joint data in the file is ignored
        // here, since there is no skin to give its slots a meaning.
        mesh.joints.insert(mesh.joints.end(), count, {0, 0, 0, 0});
        mesh.weights.insert(mesh.weights.end(), count, {1, 0, 0, 0});
      }
      for (size_t t = 0; t < targets; ++t) {
        auto& deltas = mesh.blendShapes[t].deltaPositions;
        const auto it = prim.targets[t].find("POSITION");
        if (it == prim.targets[t].end()) {
          // A target may leave this primitive unmoved. Zero offsets keep the deltas aligned with
          // the positions of the primitives that follow.
          deltas.insert(deltas.end(), count, Vec3::Zero());
          continue;
        }
        const std::string target = where + " morph target " + std::to_string(t);
        const size_t n = reader_.Count(it->second, target);
        if (n != count) Fail(target + " has " + std::to_string(n) + " offsets for " + std::to_string(count) + " vertices");
        const auto values = reader_.Floats(it->second, TINYGLTF_TYPE_VEC3, target, false);
        for (size_t v = 0; v < count; ++v) deltas.push_back({values[v * 3], values[v * 3 + 1], values[v * 3 + 2]});
      }
      std::vector<uint32_t> indices;
      if (prim.indices >= 0) {
        indices = reader_.Indices(prim.indices, where + " indices");
      } else {
        // Without an index list the vertices are taken in order, three to a triangle.
        for (size_t v = 0; v < count; ++v) indices.push_back(static_cast<uint32_t>(v));
      }
      if (indices.size() % 3 != 0) Fail(where + " has an index count that is not a multiple of three");
      for (const uint32_t i : indices) {
        // Tested before base is added: afterwards a bad index could point at another primitive's
        // vertex and go unnoticed.
        if (i >= count) Fail(where + " has index " + std::to_string(i) + " past its " + std::to_string(count) + " vertices");
        mesh.indices.push_back(static_cast<uint32_t>(base) + i);
      }
    }
  }

  const tinygltf::Model& model_;
  std::string label_;
  // Has to stay below label_, from which the constructor builds it.
  GltfAccessorReader reader_;
  // Parent of each node, -1 while none has claimed it.
  std::vector<int> parents_;
  std::vector<std::string> paths_;
  // Tells an unreachable node from the root, as both have an empty path.
  std::vector<bool> reachable_;
  size_t nodeCount_ = 0;
  // Finished meshes by glTF mesh and skin index, with -1 for no skin; the value is the resource
  // name.
  std::map<std::pair<int, int>, std::string> meshNames_;
  std::set<std::string> usedNames_;
  std::vector<std::shared_ptr<engine::Mesh>> meshes_;
};

// A failed load must stop here, before Conversion looks at a model that may be half filled.
ConvertedModel Load(tinygltf::Model& model, bool ok, const std::string& error, const std::string& label) {
  if (!ok) throw BuildError(label + ": not a readable glTF file: " + (error.empty() ? "unknown fault" : error));
  return Conversion(model, label).Run();
}

}  // namespace

ConvertedModel GltfConverter::ConvertFile(const std::string& path) {
  tinygltf::TinyGLTF loader;
  loader.SetImageLoader(IgnoreImage, nullptr);
  tinygltf::Model model;
  std::string error, warning;
  // The size test keeps size() - 4 from wrapping around on a path shorter than the ending.
  const bool binary = path.size() >= 4 && path.compare(path.size() - 4, 4, ".glb") == 0;
  const bool ok = binary ? loader.LoadBinaryFromFile(&model, &error, &warning, path)
                         : loader.LoadASCIIFromFile(&model, &error, &warning, path);
  return Load(model, ok, error, path);
}

ConvertedModel GltfConverter::ConvertText(const std::string& text, const std::string& baseDir, const std::string& label) {
  tinygltf::TinyGLTF loader;
  loader.SetImageLoader(IgnoreImage, nullptr);
  tinygltf::Model model;
  std::string error, warning;
  // baseDir is where the loader looks for buffers that the text refers to as separate files.
  const bool ok = loader.LoadASCIIFromString(&model, &error, &warning, text.data(),
                                             static_cast<unsigned int>(text.size()), baseDir);
  return Load(model, ok, error, label);
}

// For a model that is already in memory. It is only read, and has to live until the call returns.
ConvertedModel GltfConverter::Convert(const tinygltf::Model& model, const std::string& label) {
  return Conversion(model, label).Run();
}

}  // namespace bundle
