// Small avatar assets for the tests: a body and the three outfits as prefab JSON, built the way
// the real assets are laid out (the node paths the assembly relies on), and bundle files made from
// them with BundleWriter in a temporary streaming-assets folder.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "platform/Math.h"
#include "platform/Node.h"
#include "platform/assets/BundleManifest.h"
#include "platform/assets/BundleWriter.h"
#include "platform/assets/ComponentRegistry.h"
#include "platform/assets/Prefab.h"
#include "platform/audio/AudioClip.h"
#include "platform/mesh/Cloth.h"
#include "platform/mesh/ClothCollider.h"
#include "platform/mesh/EyeController.h"
#include "platform/mesh/LipSync.h"
#include "platform/mesh/Mesh.h"
#include "platform/mesh/SkinnedMesh.h"

namespace avatar_test {

namespace json = boost::json;

inline json::array Vec(engine::Vec3 v) { return json::array{v.x, v.y, v.z}; }

inline json::object NodeJ(const std::string& name, json::array children = {}, json::array components = {},
                          bool active = true) {
  json::object o{{"name", name}};
  if (!active) o["active"] = false;
  if (!components.empty()) o["components"] = std::move(components);
  if (!children.empty()) o["children"] = std::move(children);
  return o;
}

inline json::object Comp(const std::string& type, json::object fields = {}, json::object resources = {}) {
  json::object o{{"type", type}};
  if (!fields.empty()) o["fields"] = std::move(fields);
  if (!resources.empty()) o["resources"] = std::move(resources);
  return o;
}



// The outfit mesh every outfit prefab names: a quad of two triangles, one joint slot per bone.
constexpr const char* kMeshName = "outfit_mesh";

inline std::shared_ptr<engine::Mesh> OutfitMesh(size_t slots) {
  auto mesh = std::make_shared<engine::Mesh>(kMeshName);
  mesh->positions = {{0, 0, 0}, {0.1f, 0, 0}, {0, -0.1f, 0}, {0.1f, -0.1f, 0}};
  mesh->indices = {0, 1, 2, 1, 3, 2};
  mesh->joints.assign(4, {0, 0, 0, 0});
  mesh->weights.assign(4, {1, 0, 0, 0});
  mesh->inverseBindMatrices.assign(std::max<size_t>(slots, 1), engine::Mat4::Identity());
  return mesh;
}

struct BodyOptions {
  bool skeletonContainer = true;  // "Virtal_hunman/DeformationSystem"
  bool rootBone = true;           // its "Root_M"
  bool meshParent = true;         // "group3"
  bool stethoscope = true;
  bool lipSync = true;  // on the root's first child, with an eye controller
  bool animator = true;  // on the root, without a machine of its own
};

constexpr const char* kRootBonePath = "Virtal_hunman/DeformationSystem/Root_M";
constexpr const char* kChestPath = "Virtal_hunman/DeformationSystem/Root_M/Spine_M/Chest_M";
constexpr const char* kStethoscopePath = "Virtal_hunman/DeformationSystem/Root_M/Spine_M/Chest_M/tingzhengqi";
constexpr const char* kMeshParentPath = "Virtal_hunman/DeformationSystem/group3";

// The skeleton shared by body and outfits: Root_M/Spine_M/Chest_M/Neck_M, and an inactive leg
// (Hip_L/Knee_L) that is no bone. The body's chest is scaled, so a collider moved onto it has to
// make up for it to keep its size.
inline json::object Skeleton(bool body, bool stethoscope) {
  json::array chestChildren{NodeJ("Neck_M")};
  if (stethoscope) chestChildren.push_back(NodeJ("tingzhengqi"));
  json::object chest = NodeJ("Chest_M", std::move(chestChildren));
  chest["position"] = Vec({0, 0.3f, 0});
  if (body) chest["scale"] = Vec({2, 2, 2});
  json::object spine = NodeJ("Spine_M", json::array{chest});
  spine["position"] = Vec({0, 0.2f, 0});
  json::object leg = NodeJ("Hip_L", json::array{NodeJ("Knee_L")}, {}, false);
  json::object root = NodeJ("Root_M", json::array{spine, leg});
  root["position"] = Vec({0, 1, 0});
  return root;
}

inline json::object Body(const BodyOptions& o = {}) {
  json::array system;
  if (o.rootBone) system.push_back(Skeleton(true, o.stethoscope));
  if (o.meshParent) system.push_back(NodeJ("group3", json::array{NodeJ("body_mesh")}));
  json::array children;
  json::array face;
  if (o.lipSync) face = json::array{Comp("EyeController"), Comp("LipSync", json::object{{"eyes", "Face"}})};
  children.push_back(NodeJ("Face", {}, std::move(face)));
  if (o.skeletonContainer) {
    children.push_back(NodeJ("Virtal_hunman", json::array{NodeJ("DeformationSystem", std::move(system))}));
  }
  json::array rootComponents{Comp("EventClick")};
  if (o.animator) rootComponents.push_back(Comp("Animator"));
  return NodeJ("vessa_body", std::move(children), std::move(rootComponents));
}

struct OutfitOptions {
  std::string name;        // the resource name
  std::string meshNode;    // its node name under "group3"
  bool simulated = false;  // carries a cloth and colliders
  bool skeleton = true;    // its own "Virtal_hunman/DeformationSystem/Root_M"
  // The name of its skeleton's root: another name leaves the outfit without a "Root_M".
  std::string rootName = "Root_M";
  bool hasMeshNode = true;
  bool skinnedMesh = true;
  bool rootBone = true;
  // Bone names of the mesh's slots ("" for an empty slot), found in the outfit's own skeleton
  // ("Tail_M" is a bone the body lacks).
  std::vector<std::string> bones = {"Root_M", "Spine_M", "Chest_M", "Neck_M"};
};

inline OutfitOptions Nurse() { return {"vessa_nursecloth", "clothing", true}; }
inline OutfitOptions Gongfa() { return {"vessa_gongfacloth", "gongfu2", true}; }
inline OutfitOptions Sportswear() { return {"vessa_sportswear", "yungdongfu_c3", false}; }

inline std::string BonePath(const std::string& bone) {
  if (bone == "Root_M") return kRootBonePath;
  if (bone == "Spine_M") return std::string(kRootBonePath) + "/Spine_M";
  if (bone == "Chest_M") return kChestPath;
  if (bone == "Neck_M") return std::string(kChestPath) + "/Neck_M";
  if (bone == "Tail_M") return std::string(kRootBonePath) + "/Tail_M";
  return "";
}

// An outfit: its own skeleton (with a collider "ChestCollider" under its chest and, for a
// simulated outfit, a collider "StrayCollider" under "Tail_M", a bone the body lacks) and its mesh
// under "group3".
inline json::object Outfit(const OutfitOptions& o) {
  const auto path = [&o](std::string p) {
    const std::string root = kRootBonePath;
    if (p.rfind(root, 0) != 0) return p;
    return "Virtal_hunman/DeformationSystem/" + o.rootName + p.substr(root.size());
  };
  json::object skeleton = Skeleton(false, false);
  skeleton["name"] = o.rootName;
  json::array& rootChildren = skeleton["children"].as_array();
  json::object tail = NodeJ("Tail_M");
  if (o.simulated) {
    json::object chestCollider = NodeJ("ChestCollider", {}, json::array{Comp("ClothCollider", {{"radius", 0.1}})});
    chestCollider["position"] = Vec({0.01f, 0.02f, 0.03f});
    chestCollider["rotation"] = json::array{0, 0.7071068f, 0, 0.7071068f};
    json::object& spine = rootChildren[0].as_object();
    json::object& chest = spine["children"].as_array()[0].as_object();
    chest["children"].as_array().push_back(chestCollider);
    tail["children"] = json::array{NodeJ("StrayCollider", {}, json::array{Comp("ClothCollider")})};
  }
  rootChildren.push_back(tail);

  json::array components;
  if (o.skinnedMesh) {
    json::array bones;
    for (const auto& b : o.bones) bones.push_back(json::value(b.empty() ? "" : path(BonePath(b))));
    json::object fields{{"bones", bones}};
    if (o.rootBone) fields["rootBone"] = path(kRootBonePath);
    components.push_back(Comp("SkinnedMesh", fields, {{"mesh", json::object{{"kind", "mesh"}, {"name", kMeshName}}}}));
  }
  if (o.simulated) {
    std::string colliderPath = path(std::string(kChestPath) + "/ChestCollider");
    components.push_back(
        Comp("Cloth", {{"rootBone", path(kRootBonePath)}, {"colliders", json::array{json::value(colliderPath)}}}));
  }
  json::array group3;
  if (o.hasMeshNode) group3.push_back(NodeJ(o.meshNode, {}, std::move(components)));
  json::array system;
  if (o.skeleton) system.push_back(skeleton);
  system.push_back(NodeJ("group3", std::move(group3)));
  return NodeJ(o.name, json::array{NodeJ("Virtal_hunman", json::array{NodeJ("DeformationSystem", std::move(system))})});
}

// A prefab decoded the way a bundle decodes it, with the outfit mesh as its one resource.
// `mesh` replaces the quad.
inline std::shared_ptr<const engine::Prefab> ParsePrefab(const json::object& root, const std::string& name,
                                                         size_t slots = 4,
                                                         std::shared_ptr<const engine::Mesh> mesh = nullptr) {
  if (!mesh) mesh = OutfitMesh(slots);
  return engine::Prefab::Parse(json::serialize(root), name,
                               [mesh](engine::AssetKind kind, std::string_view n) -> std::shared_ptr<const engine::Asset> {
                                 if (kind == engine::AssetKind::Mesh && n == kMeshName) return mesh;
                                 return nullptr;
                               });
}

// A clip of `seconds` of a quiet tone.
inline std::shared_ptr<const engine::AudioClip> Clip(const std::string& name, double seconds = 1.0) {
  return engine::AudioClip::Create(name, std::vector<float>(static_cast<size_t>(16000 * seconds), 0.1f), 1, 16000);
}

// A temporary streaming-assets folder and the bundle files in it.
class BundleFolder {
 public:
  // `tag` and the running test's name (if any) name the folder.
  explicit BundleFolder(const std::string& tag)
      : path_(std::filesystem::temp_directory_path() / ("vessa-bundles-" + std::to_string(::getpid()) + "-" + tag +
                                                        "-" + TestName())) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~BundleFolder() { std::filesystem::remove_all(path_); }
  BundleFolder(const BundleFolder&) = delete;
  BundleFolder& operator=(const BundleFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

  void Write(const std::string& bundle, const engine::BundleWriter& writer) const {
    if (!writer.Write((path_ / bundle).string())) ADD_FAILURE() << "cannot write " << bundle;
  }
  // A bundle of prefabs, with the outfit mesh beside them.
  void WritePrefabs(const std::string& bundle, const std::vector<std::pair<std::string, json::object>>& prefabs,
                    size_t slots = 4) const {
    engine::BundleWriter w;
    for (const auto& [name, root] : prefabs) w.AddText(name, engine::AssetKind::Prefab, json::serialize(root));
    w.Add(kMeshName, engine::AssetKind::Mesh, engine::BundleWriter::EncodeMesh(*OutfitMesh(slots)));
    Write(bundle, w);
  }
  void WriteClips(const std::string& bundle, const std::vector<std::string>& names) const {
    engine::BundleWriter w;
    for (const auto& name : names) w.Add(name, engine::AssetKind::AudioClip, engine::BundleWriter::EncodeAudio(*Clip(name)));
    Write(bundle, w);
  }
  void WriteManifest(const std::map<std::string, std::vector<std::string>>& dependencies) const {
    engine::BundleManifest manifest;
    for (const auto& [bundle, list] : dependencies) manifest.SetDependencies(bundle, list);
    engine::BundleWriter w;
    w.AddText("AssetBundleManifest", engine::AssetKind::Manifest, manifest.ToJson());
    Write("Android", w);
  }
  void Remove(const std::string& bundle) const { std::filesystem::remove(path_ / bundle); }

  // Every bundle of a start-up: manifest, background, the seven screens, body, three outfits,
  // common clips, voice-style clips, first-run clips, the personalisation panel and the font.
  void WriteAll() const {
    WriteManifest({{"vessa_body.prefab", {}}});
    WritePrefabs("bg.prefab", {{"bg", NodeJ("bg", json::array{NodeJ("Canvas", json::array{NodeJ("bg_mohu")})})}});
    std::vector<std::pair<std::string, json::object>> screens;
    for (const char* name : {"UITopForms", "LoginUIForms", "ChatUIForms", "GuideUIForms", "OptionalDishesUIForms",
                             "TaskRecommendUIForms", "SilentUIForms"}) {
      screens.emplace_back(name, NodeJ(name));
    }
    WritePrefabs("uiforms.uiprefab", screens);
    WritePrefabs("dressupuiforms.uiprefab", {{"DressUpUIForms", NodeJ("DressUpUIForms")}});
    WritePrefabs("vessa_body.prefab", {{"vessa_body", Body()}});
    for (const auto& o : {Nurse(), Gongfa(), Sportswear()}) WritePrefabs(o.name + ".prefab", {{o.name, Outfit(o)}});
    WriteClips("commonsounds.audio", {"欢迎语", "网络异常", "网络连接", "无网络", "点赞", "问答兜底"});
    WriteClips("languagestyle.audio", {"温婉贴心", "俏皮可爱"});
    WriteClips("firstguidesounds.audio", {"firstGuide1", "firstGuide2"});
    engine::BundleWriter font;
    std::vector<uint8_t> bytes = {0x00, 0x01, 0x00, 0x00};
    bytes.resize(64, 0);
    font.Add("SourceHanSansCN-Regular", engine::AssetKind::Font, bytes);
    Write("z_iosusedfont.font", font);
  }

 private:
  static std::string TestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info ? info->name() : "";
  }
  std::filesystem::path path_;
};

}  // namespace avatar_test
