#include "AvatarDesign.h"

#include <boost/json.hpp>
#include <cmath>
#include <map>

#include "AvatarAnimations.h"

namespace avatar_gen {

namespace {

constexpr float kPi = 3.14159265358979f;
const char* const kSkeletonPath = "Virtal_hunman/DeformationSystem";
const char* const kRootBonePath = "Virtal_hunman/DeformationSystem/Root_M";

struct BoneSpec {
  const char* name;
  const char* parent;  // nullptr: under the skeleton container
  Vec3 offset;         // rest translation from the parent
};

// Parents come before their children; the order is also the skin's joint order.
const BoneSpec kBones[] = {
    {"Root_M", nullptr, {0, 0.95f, 0}},
    {"Spine_M", "Root_M", {0, 0.12f, 0}},
    {"Chest_M", "Spine_M", {0, 0.18f, 0}},
    {"Neck_M", "Chest_M", {0, 0.20f, 0}},
    {"Head_M", "Neck_M", {0, 0.08f, 0}},
    {"Scapula_L", "Chest_M", {0.04f, 0.15f, 0}},
    {"Shoulder_L", "Scapula_L", {0.12f, 0, 0}},
    {"Elbow_L", "Shoulder_L", {0.04f, -0.27f, 0}},
    {"Wrist_L", "Elbow_L", {0.02f, -0.25f, 0.02f}},
    {"Scapula_R", "Chest_M", {-0.04f, 0.15f, 0}},
    {"Shoulder_R", "Scapula_R", {-0.12f, 0, 0}},
    {"Elbow_R", "Shoulder_R", {-0.04f, -0.27f, 0}},
    {"Wrist_R", "Elbow_R", {-0.02f, -0.25f, 0.02f}},
    {"Hip_L", "Root_M", {0.09f, -0.05f, 0}},
    {"Knee_L", "Hip_L", {0, -0.42f, 0}},
    {"Ankle_L", "Knee_L", {0, -0.40f, 0}},
    {"Hip_R", "Root_M", {-0.09f, -0.05f, 0}},
    {"Knee_R", "Hip_R", {0, -0.42f, 0}},
    {"Ankle_R", "Knee_R", {0, -0.40f, 0}},
};

// The skeleton of one model: "Virtal_hunman/DeformationSystem/Root_M/..." under the model's root,
// the mesh parent "group3" beside "Root_M", and the skin over every bone.
struct Rig {
  GltfModelBuilder& gltf;
  int root = -1;
  int container = -1;
  int meshParent = -1;
  int skin = -1;
  std::map<std::string, int> nodes;  // bone name -> node
  std::map<std::string, uint16_t> slots;  // bone name -> joint slot
  std::map<std::string, std::string> paths;  // bone name -> path from the root

  Rig(GltfModelBuilder& builder, const std::string& rootName) : gltf(builder) {
    root = gltf.AddNode(rootName, -1);
  }
  // The root's first child is added by the caller before the skeleton, where it matters.
  void AddSkeleton() {
    const int human = gltf.AddNode("Virtal_hunman", root);
    container = gltf.AddNode("DeformationSystem", human);
    std::vector<int> joints;
    for (const BoneSpec& bone : kBones) {
      const int parent = bone.parent ? nodes.at(bone.parent) : container;
      const int node = gltf.AddNode(bone.name, parent, bone.offset);
      nodes[bone.name] = node;
      slots[bone.name] = static_cast<uint16_t>(joints.size());
      paths[bone.name] = bone.parent ? paths.at(bone.parent) + "/" + bone.name : std::string(kSkeletonPath) + "/" + bone.name;
      joints.push_back(node);
    }
    meshParent = gltf.AddNode("group3", container);
    skin = gltf.AddSkin(gltf.model().nodes[static_cast<size_t>(root)].name + "_skin", joints, nodes.at("Root_M"));
  }
  Vec3 At(const std::string& bone) const { return gltf.WorldPosition(nodes.at(bone)); }
  MeshBuilder::BindingAt To(const std::string& bone) const {
    const uint16_t slot = slots.at(bone);
    return [slot](Vec3) { return Binding::Rigid(slot); };
  }
  uint16_t Slot(const std::string& bone) const { return slots.at(bone); }
  // Rigid on `bone`, except the ring at the joint between `upper` and `lower` (the vertices
  // within a tube's radius of it), which both bones share half and half: the two tubes of a
  // sleeve then stay joined when the joint bends.
  MeshBuilder::BindingAt ToJoined(const std::string& bone, const std::string& upper, const std::string& lower) const {
    const uint16_t rigid = Slot(bone), a = Slot(upper), b = Slot(lower);
    const Vec3 joint = At(lower);
    return [=](Vec3 p) { return engine::Length(p - joint) < 0.09f ? Binding::Blend(a, b, 0.5f) : Binding::Rigid(rigid); };
  }
};

// Limbs of both sides: `side` is "_L" or "_R".
const char* const kSides[] = {"_L", "_R"};

void AddBodyShapes(MeshBuilder& m, const Rig& rig) {
  using S = std::string;
  // The pelvis is an elliptic tube, so it stays inside the skirts, whose tops are ellipses too.
  m.ScaleDepth(m.AddCylinder({0, 0.86f, 0}, {0, 0.99f, 0}, 0.125f, 0.115f, 12, true, AvatarDesign::kSkin, rig.To("Root_M")),
               0.72f);
  // Waists are as deep as the chest above them.
  m.ScaleDepth(m.AddCylinder({0, 0.99f, 0}, {0, 1.22f, 0}, 0.115f, 0.125f, 12, false, AvatarDesign::kSkin, rig.To("Spine_M")),
               0.72f);
  m.AddBox({0, 1.32f, 0}, {0.15f, 0.12f, 0.09f}, AvatarDesign::kSkin, rig.To("Chest_M"));
  m.AddCylinder({0, 1.42f, 0}, {0, 1.56f, 0}, 0.045f, 0.045f, 10, false, AvatarDesign::kSkin, rig.To("Neck_M"));
  m.AddSphere(rig.At("Head_M") + Vec3{0, 0.10f, 0}, {0.105f, 0.125f, 0.11f}, 10, 16, AvatarDesign::kSkin,
              rig.To("Head_M"));
  for (const char* side : kSides) {
    const S s = side;
    m.AddSphere(rig.At("Shoulder" + s), {0.05f, 0.05f, 0.05f}, 6, 10, AvatarDesign::kSkin, rig.To("Shoulder" + s));
    m.AddCylinder(rig.At("Shoulder" + s), rig.At("Elbow" + s), 0.045f, 0.04f, 10, false, AvatarDesign::kSkin,
                  rig.To("Shoulder" + s));
    m.AddSphere(rig.At("Elbow" + s), {0.04f, 0.04f, 0.04f}, 6, 10, AvatarDesign::kSkin, rig.To("Elbow" + s));
    m.AddCylinder(rig.At("Elbow" + s), rig.At("Wrist" + s), 0.04f, 0.033f, 10, false, AvatarDesign::kSkin,
                  rig.To("Elbow" + s));
    m.AddSphere(rig.At("Wrist" + s) + Vec3{0, -0.06f, 0}, {0.03f, 0.06f, 0.045f}, 6, 10, AvatarDesign::kSkin,
                rig.To("Wrist" + s));
    m.AddCylinder(rig.At("Hip" + s), rig.At("Knee" + s), 0.07f, 0.055f, 12, false, AvatarDesign::kSkin,
                  rig.To("Hip" + s));
    m.AddSphere(rig.At("Knee" + s), {0.055f, 0.055f, 0.055f}, 6, 10, AvatarDesign::kSkin, rig.To("Knee" + s));
    m.AddCylinder(rig.At("Knee" + s), rig.At("Ankle" + s), 0.055f, 0.04f, 12, false, AvatarDesign::kSkin,
                  rig.To("Knee" + s));
    m.AddBox(rig.At("Ankle" + s) + Vec3{0, -0.045f, 0.04f}, {0.045f, 0.035f, 0.1f}, AvatarDesign::kShoes,
             rig.To("Ankle" + s));
  }
}

// Caps over the shoulder joints, so the body's shoulder spheres do not show through a sleeve.
void AddShoulderCaps(MeshBuilder& m, const Rig& rig, int cell) {
  for (const char* side : kSides) {
    const std::string s = side;
    m.AddSphere(rig.At("Shoulder" + s), {0.058f, 0.058f, 0.058f}, 4, 8, cell, rig.To("Shoulder" + s));
  }
}

boost::json::array Components(std::initializer_list<boost::json::object> items) {
  boost::json::array out;
  for (const auto& item : items) out.push_back(item);
  return out;
}

// A cone of rows x columns particles from the waist down: the first row is pinned (weight 1) and
// the weights fall to 0 at the hem, so the lower rows swing. Angles are measured from +z (the
// front) towards +x; an open hem leaves a gap of `gapDegrees` at the front.
struct Hem {
  int rows;
  int columns;
  float topY, bottomY, topRadius, bottomRadius;
  float gapDegrees;
  int cell;
};

MeshBuilder::Range AddHem(MeshBuilder& m, const Rig& rig, const Hem& hem, std::vector<float>& pins) {
  const bool closed = hem.gapDegrees <= 0;
  const float start = closed ? 0.0f : hem.gapDegrees * 0.5f * kPi / 180.0f;
  const float span = closed ? 2 * kPi : 2 * kPi - hem.gapDegrees * kPi / 180.0f;
  const int steps = closed ? hem.columns : hem.columns - 1;
  const auto at = [&](int r, int c) {
    const float t = static_cast<float>(r) / static_cast<float>(hem.rows - 1);
    const float angle = start + span * static_cast<float>(c) / static_cast<float>(steps);
    const float radius = hem.topRadius + (hem.bottomRadius - hem.topRadius) * t;
    return Vec3{radius * std::sin(angle), hem.topY + (hem.bottomY - hem.topY) * t, radius * std::cos(angle) * 0.8f};
  };
  const uint16_t root = rig.Slot("Root_M"), left = rig.Slot("Hip_L"), right = rig.Slot("Hip_R");
  const float topY = hem.topY, bottomY = hem.bottomY;
  const auto bind = [=](Vec3 p) {
    // Lower rows follow the thigh of their side a little, so the hem moves with the legs even
    // where the cloth is pinned.
    const float t = (topY - p.y) / (topY - bottomY);
    const float side = std::fabs(p.x) < 0.02f ? 0.0f : 0.5f * t;
    return Binding::Blend(root, p.x > 0 ? left : right, side);
  };
  const auto range = m.AddGrid(hem.rows, hem.columns, closed, at, Vec3{0, 0, 0}, hem.cell, bind);
  pins.resize(m.vertexCount(), 1.0f);
  for (uint32_t v = 0; v < range.count; ++v) {
    const int row = static_cast<int>(v) / hem.columns;
    const float t = static_cast<float>(row) / static_cast<float>(hem.rows - 1);
    pins[range.first + v] = (1 - t) * (1 - t);
  }
  return range;
}

boost::json::value Number(float value) {
  // The shortest decimal that reads back as the same float keeps the sources readable.
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", static_cast<double>(value));
  return boost::json::value(std::strtod(text, nullptr));
}

boost::json::array Vector(Vec3 v) { return boost::json::array{Number(v.x), Number(v.y), Number(v.z)}; }

// Colliders under bones of the outfit's own skeleton; returns their paths for the cloth.
boost::json::array AddColliders(GltfModelBuilder& gltf, const Rig& rig, bool withShins) {
  boost::json::array paths;
  const auto add = [&](const std::string& bone, const std::string& name, boost::json::object fields) {
    const int node = gltf.AddNode(name, rig.nodes.at(bone));
    gltf.SetComponents(node, Components({boost::json::object{{"type", "ClothCollider"}, {"fields", std::move(fields)}}}));
    paths.emplace_back(rig.paths.at(bone) + "/" + name);
  };
  add("Root_M", "cloth_collider_pelvis",
      {{"shape", "sphere"}, {"radius", Number(0.11f)}, {"center", Vector({0, -0.04f, 0})}});
  for (const char* side : kSides) {
    const std::string s = side;
    add("Hip" + s, "cloth_collider_thigh" + s,
        {{"shape", "capsule"}, {"radius", Number(0.08f)}, {"height", Number(0.5f)}, {"axis", 1},
         {"center", Vector({0, -0.21f, 0})}});
    if (withShins) {
      add("Knee" + s, "cloth_collider_shin" + s,
          {{"shape", "capsule"}, {"radius", Number(0.065f)}, {"height", Number(0.42f)}, {"axis", 1},
           {"center", Vector({0, -0.2f, 0})}});
    }
  }
  return paths;
}

boost::json::object ClothComponent(const std::vector<float>& pins, boost::json::array colliders) {
  boost::json::array weights;
  for (const float w : pins) weights.push_back(Number(w));
  return boost::json::object{{"type", "Cloth"},
                             {"fields",
                              {{"pinWeights", std::move(weights)},
                               {"colliders", std::move(colliders)},
                               {"rootBone", kRootBonePath},
                               {"damping", Number(0.03f)},
                               {"iterations", 4},
                               {"autoBuild", true}}}};
}

}  // namespace

GltfModelBuilder AvatarDesign::Body() {
  GltfModelBuilder gltf;
  Rig rig(gltf, "vessa_body");
  // The root's first child is the face: it carries the lip-sync and the eyes.
  const int face = gltf.AddNode("vessa_face", rig.root);
  rig.AddSkeleton();
  // The root carries the animator that the scene's state machine drives, and the bone table's filler.
  gltf.SetComponents(rig.root, Components({boost::json::object{{"type", "Animator"}, {"fields", boost::json::object{}}},
                                           boost::json::object{{"type", "EventClick"}, {"fields", boost::json::object{}}}}));

  MeshBuilder body(kPaletteColumns);
  AddBodyShapes(body, rig);
  const int bodyNode = gltf.AddNode("body", rig.meshParent);
  gltf.SetMesh(bodyNode, gltf.AddMesh("vessa_body", body), rig.skin);

  MeshBuilder hair(kPaletteColumns);
  const Vec3 head = rig.At("Head_M");
  hair.AddSphere(head + Vec3{0, 0.125f, -0.015f}, {0.115f, 0.11f, 0.115f}, 8, 16, kHair, rig.To("Head_M"));
  hair.AddBox(head + Vec3{0, 0.04f, -0.09f}, {0.1f, 0.1f, 0.03f}, kHair, rig.To("Head_M"));
  const int hairNode = gltf.AddNode("hair", rig.meshParent);
  gltf.SetMesh(hairNode, gltf.AddMesh("vessa_hair", hair), rig.skin);

  // Eyes and mouth in front of the head; "blink" closes the eyes, "mouth_open" drops the lower lip.
  MeshBuilder faceMesh(kPaletteColumns);
  const size_t blink = faceMesh.AddBlendShape("blink");
  const size_t mouth = faceMesh.AddBlendShape("mouth_open");
  for (const float x : {0.038f, -0.038f}) {
    const Vec3 center = head + Vec3{x, 0.115f, 0.103f};
    const Vec3 half{0.014f, 0.012f, 0.005f};
    const auto eye = faceMesh.AddBox(center, half, kEyes, rig.To("Head_M"));
    for (uint32_t v = eye.first; v < eye.first + eye.count; ++v) {
      const float dy = faceMesh.positions[v].y > center.y ? -0.9f * half.y : 0.9f * half.y;
      faceMesh.SetDelta(blink, v, {0, dy, 0});
    }
  }
  const Vec3 mouthCenter = head + Vec3{0, 0.045f, 0.1f};
  const auto lips = faceMesh.AddBox(mouthCenter, {0.026f, 0.006f, 0.006f}, kMouth, rig.To("Head_M"));
  for (uint32_t v = lips.first; v < lips.first + lips.count; ++v) {
    if (faceMesh.positions[v].y < mouthCenter.y) faceMesh.SetDelta(mouth, v, {0, -0.02f, 0});
  }
  gltf.SetMesh(face, gltf.AddMesh("vessa_face", faceMesh), rig.skin);
  gltf.SetComponents(face, Components({boost::json::object{{"type", "LipSync"}, {"fields", {{"eyes", ""}}}},
                                       boost::json::object{{"type", "EyeController"}, {"fields", {{"blinking", true}}}}}));

  // The stethoscope hangs from the chest; a mesh without a skin follows its own node.
  MeshBuilder stethoscope(kPaletteColumns);
  for (const float x : {0.06f, -0.06f}) {
    stethoscope.AddCylinder({x, 0.13f, 0.06f}, {x * 0.4f, -0.02f, 0.105f}, 0.006f, 0.006f, 6, false, kSteel,
                            [](Vec3) { return Binding::Rigid(0); });
  }
  stethoscope.AddCylinder({0.024f, -0.02f, 0.105f}, {0, -0.09f, 0.11f}, 0.006f, 0.006f, 6, false, kSteel,
                          [](Vec3) { return Binding::Rigid(0); });
  stethoscope.AddCylinder({0, -0.09f, 0.1f}, {0, -0.09f, 0.125f}, 0.022f, 0.022f, 12, true, kSteel,
                          [](Vec3) { return Binding::Rigid(0); });
  const int tube = gltf.AddNode("tingzhengqi", rig.nodes.at("Chest_M"));
  gltf.SetMesh(tube, gltf.AddMesh("tingzhengqi", stethoscope));
  AvatarAnimations::AddTo(gltf, rig.nodes);
  return gltf;
}

GltfModelBuilder AvatarDesign::NurseCloth() {
  GltfModelBuilder gltf;
  Rig rig(gltf, "vessa_nursecloth");
  rig.AddSkeleton();
  MeshBuilder m(kPaletteColumns);
  m.AddBox({0, 1.32f, 0}, {0.162f, 0.132f, 0.102f}, kNurseWhite, rig.To("Chest_M"));
  m.ScaleDepth(m.AddCylinder({0, 0.99f, 0}, {0, 1.22f, 0}, 0.127f, 0.137f, 12, false, kNurseWhite, rig.To("Spine_M")), 0.74f);
  AddShoulderCaps(m, rig, kNurseWhite);
  for (const char* side : kSides) {
    const std::string s = side;
    const Vec3 shoulder = rig.At("Shoulder" + s), elbow = rig.At("Elbow" + s);
    m.AddCylinder(shoulder, shoulder + (elbow - shoulder) * 0.45f, 0.058f, 0.054f, 10, false, kNurseWhite,
                  rig.To("Shoulder" + s));
  }
  std::vector<float> pins;
  AddHem(m, rig, Hem{8, 16, 0.99f, 0.56f, 0.15f, 0.25f, 0, kNursePink}, pins);
  pins.resize(m.vertexCount(), 1.0f);
  const boost::json::array colliders = AddColliders(gltf, rig, false);
  const int node = gltf.AddNode("clothing", rig.meshParent);
  gltf.SetMesh(node, gltf.AddMesh("vessa_nursecloth", m), rig.skin);
  gltf.SetComponents(node, Components({ClothComponent(pins, colliders)}));
  return gltf;
}

GltfModelBuilder AvatarDesign::GongfaCloth() {
  GltfModelBuilder gltf;
  Rig rig(gltf, "vessa_gongfacloth");
  rig.AddSkeleton();
  MeshBuilder m(kPaletteColumns);
  m.AddBox({0, 1.32f, 0}, {0.165f, 0.134f, 0.104f}, kGongfuRed, rig.To("Chest_M"));
  m.ScaleDepth(m.AddCylinder({0, 0.99f, 0}, {0, 1.22f, 0}, 0.13f, 0.14f, 12, false, kGongfuRed, rig.To("Spine_M")), 0.74f);
  m.ScaleDepth(m.AddCylinder({0, 1.0f, 0}, {0, 1.05f, 0}, 0.142f, 0.143f, 12, false, kGold, rig.To("Spine_M")), 0.75f);
  m.AddBox({0, 0.93f, 0}, {0.145f, 0.085f, 0.095f}, kGongfuBlack, rig.To("Root_M"));
  AddShoulderCaps(m, rig, kGongfuRed);
  for (const char* side : kSides) {
    const std::string s = side;
    m.AddCylinder(rig.At("Shoulder" + s), rig.At("Elbow" + s), 0.058f, 0.055f, 8, false, kGongfuRed,
                  rig.ToJoined("Shoulder" + s, "Shoulder" + s, "Elbow" + s));
    m.AddCylinder(rig.At("Elbow" + s), rig.At("Wrist" + s) + Vec3{0, 0.03f, 0}, 0.055f, 0.06f, 8, false,
                  kGongfuRed, rig.ToJoined("Elbow" + s, "Shoulder" + s, "Elbow" + s));
    m.AddCylinder(rig.At("Hip" + s), rig.At("Knee" + s), 0.082f, 0.07f, 8, false, kGongfuBlack,
                  rig.ToJoined("Hip" + s, "Hip" + s, "Knee" + s));
    m.AddCylinder(rig.At("Knee" + s), rig.At("Ankle" + s) + Vec3{0, 0.03f, 0}, 0.07f, 0.06f, 8, false, kGongfuBlack,
                  rig.ToJoined("Knee" + s, "Hip" + s, "Knee" + s));
  }
  std::vector<float> pins;
  AddHem(m, rig, Hem{7, 14, 1.0f, 0.62f, 0.16f, 0.24f, 40, kGongfuRed}, pins);
  pins.resize(m.vertexCount(), 1.0f);
  const boost::json::array colliders = AddColliders(gltf, rig, true);
  const int node = gltf.AddNode("gongfu2", rig.meshParent);
  gltf.SetMesh(node, gltf.AddMesh("vessa_gongfacloth", m), rig.skin);
  gltf.SetComponents(node, Components({ClothComponent(pins, colliders)}));
  return gltf;
}

GltfModelBuilder AvatarDesign::SportsWear() {
  GltfModelBuilder gltf;
  Rig rig(gltf, "vessa_sportswear");
  rig.AddSkeleton();
  MeshBuilder m(kPaletteColumns);
  m.AddBox({0, 1.32f, 0}, {0.16f, 0.13f, 0.1f}, kSportBlue, rig.To("Chest_M"));
  m.ScaleDepth(m.AddCylinder({0, 0.99f, 0}, {0, 1.22f, 0}, 0.126f, 0.135f, 12, false, kSportBlue, rig.To("Spine_M")), 0.74f);
  m.AddBox({0, 0.93f, 0}, {0.15f, 0.09f, 0.1f}, kSportWhite, rig.To("Root_M"));
  AddShoulderCaps(m, rig, kSportBlue);
  for (const char* side : kSides) {
    const std::string s = side;
    const Vec3 shoulder = rig.At("Shoulder" + s), elbow = rig.At("Elbow" + s);
    const Vec3 hip = rig.At("Hip" + s), knee = rig.At("Knee" + s);
    m.AddCylinder(shoulder, shoulder + (elbow - shoulder) * 0.4f, 0.056f, 0.052f, 10, false, kSportBlue,
                  rig.To("Shoulder" + s));
    m.AddCylinder(hip, hip + (knee - hip) * 0.45f, 0.08f, 0.072f, 10, false, kSportWhite, rig.To("Hip" + s));
    m.AddBox(rig.At("Ankle" + s) + Vec3{0, -0.045f, 0.04f}, {0.05f, 0.04f, 0.106f}, kSportWhite,
             rig.To("Ankle" + s));
  }
  const int node = gltf.AddNode("yungdongfu_c3", rig.meshParent);
  gltf.SetMesh(node, gltf.AddMesh("vessa_sportswear", m), rig.skin);
  return gltf;
}

std::vector<AvatarModel> AvatarDesign::BuildAll() {
  std::vector<AvatarModel> models;
  models.push_back({"vessa_body.gltf", Body()});
  models.push_back({"vessa_nursecloth.gltf", NurseCloth()});
  models.push_back({"vessa_gongfacloth.gltf", GongfaCloth()});
  models.push_back({"vessa_sportswear.gltf", SportsWear()});
  return models;
}

}  // namespace avatar_gen
