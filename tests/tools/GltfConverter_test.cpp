/*
 * Checks how a glTF model becomes a prefab tree, meshes and animation clips, and that damaged
 * models are refused with a precise message. Sample builds a small valid model as an editable JSON
 * tree and a byte buffer, and joins them into glTF text only when Convert is called. A test can
 * therefore change either part first, and the damage rows do just that. AddAnimation extends the
 * same sample, and its rows run through the same parameterised test. The rows address nodes,
 * accessors and buffer views by index, so the order in which the sample adds them matters.
 */
#include "GltfConverter.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "BuildError.h"
#include "platform/Math.h"
#include "platform/crypto/Base64.h"
#include "support/RowName.h"

namespace {

namespace json = boost::json;
using bundle::BuildError;
using bundle::ConvertedModel;
using bundle::GltfConverter;

// A small valid model: root "Figure" > "Skeleton" > "Hip" > "Leg", and "Skin" (a skinned
// triangle with one morph target) and "Prop" (an unskinned triangle under "Hip").
struct Sample {
  // The binary data stays apart from the JSON until Text() encodes it, so a test can overwrite
  // single values in place.
  std::vector<uint8_t> buffer;
  json::object gltf;

  // Appends the values at the next multiple of 4, the alignment that float data needs in glTF, and
  // returns their offset. The sample's blocks start at 0, 36, 72, 96, 144, 152 and 188, and the
  // buffer ends at 316 bytes. An offset stays valid when the vector grows, where a pointer would
  // not.
  template <class T>
  size_t Put(const std::vector<T>& values) {
    while (buffer.size() % 4 != 0) buffer.push_back(0);
    const size_t offset = buffer.size();
    buffer.resize(offset + values.size() * sizeof(T));
    std::memcpy(buffer.data() + offset, values.data(), values.size() * sizeof(T));
    return offset;
  }

  Sample() {
    json::array views, accessors;
    // Makes one buffer view for each accessor, so both have the same index. The damage rows rely
    // on this, for instance when they use view 7 for the bytes of accessor 7.
    const auto add = [&](size_t offset, size_t bytes, int componentType, const char* type, size_t count) {
      views.push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", bytes}});
      json::object a{{"bufferView", views.size() - 1}, {"componentType", componentType}, {"type", type}, {"count", count}};
      accessors.push_back(a);
      return accessors.size() - 1;
    };
    const std::vector<float> positions{0, 0, 0, 1, 0, 0, 0, 1, 0};
    const std::vector<float> normals{0, 0, 1, 0, 0, 1, 0, 0, 1};
    // Four joint slots for each vertex. Vertex 0 follows joint 0 and vertex 1 follows joint 1,
    // while vertex 2 names joint 1 first and joint 0 second, with half the weight on each.
    const std::vector<uint16_t> joints{0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const std::vector<float> weights{1, 0, 0, 0, 1, 0, 0, 0, 0.5f, 0.5f, 0, 0};
    // Three indices are in use. The fourth value fills the block to 8 bytes and lies outside the
    // 6-byte view, so it must not turn up in the mesh.
    const std::vector<uint16_t> indices{0, 1, 2, 0};
    // Only vertex 2 moves, by 0.5 upwards, so a delta assigned to the wrong vertex would show.
    const std::vector<float> morph{0, 0, 0, 0, 0, 0, 0, 0.5f, 0};
    // The inverse bind matrices undo the joints' world positions: "Hip" stands at height 1, hence
    // -1, and "Leg" at 1 - 0.5 = 0.5, hence -0.5.
    engine::Mat4 hip = engine::Mat4::FromTRS({0, -1, 0}, engine::Quat::Identity(), engine::Vec3::One());
    engine::Mat4 leg = engine::Mat4::FromTRS({0, -0.5f, 0}, engine::Quat::Identity(), engine::Vec3::One());
    // The elements are copied as they are, since glTF also stores matrices column by column, with
    // the translation in elements 12 to 14.
    std::vector<float> ibm(hip.m.begin(), hip.m.end());
    ibm.insert(ibm.end(), leg.m.begin(), leg.m.end());
    // The order of these calls fixes the accessor numbers: positions 0, normals 1, joints 2,
    // weights 3, indices 4, morph deltas 5 and inverse bind matrices 6. A new accessor belongs at
    // the end, or the damage rows would hit the wrong data.
    const size_t pos = add(Put(positions), 36, 5126, "VEC3", 3);
    // glTF requires the bounds on position accessors, those of morph targets included.
    accessors[pos].as_object()["min"] = {0, 0, 0};
    accessors[pos].as_object()["max"] = {1, 1, 0};
    const size_t nrm = add(Put(normals), 36, 5126, "VEC3", 3);
    const size_t jnt = add(Put(joints), 24, 5123, "VEC4", 3);
    const size_t wgt = add(Put(weights), 48, 5126, "VEC4", 3);
    const size_t idx = add(Put(indices), 6, 5123, "SCALAR", 3);
    const size_t mrp = add(Put(morph), 36, 5126, "VEC3", 3);
    accessors[mrp].as_object()["min"] = {0, 0, 0};
    accessors[mrp].as_object()["max"] = {0, 0.5, 0};
    const size_t inv = add(Put(ibm), 128, 5126, "MAT4", 2);

    json::object skinned{{"attributes", {{"POSITION", pos}, {"NORMAL", nrm}, {"JOINTS_0", jnt}, {"WEIGHTS_0", wgt}}},
                         {"indices", idx},
                         {"targets", json::array{json::object{{"POSITION", mrp}}}}};
    // Shares positions, normals and indices with the skinned triangle but has no joints or
    // weights, so the converter has to supply them.
    json::object plain{{"attributes", {{"POSITION", pos}, {"NORMAL", nrm}}}, {"indices", idx}};
    // Nodes are referred to by their place in the array: 0 "Figure", 1 "Skeleton", 2 "Hip", 3
    // "Leg", 4 "Skin" and 5 "Prop". "Skeleton", "Skin" and "Prop" are children of "Figure". A node
    // appended by a test gets index 6.
    gltf = {
        {"asset", {{"version", "2.0"}}},
        {"scene", 0},
        {"scenes", json::array{json::object{{"nodes", {0}}}}},
        {"nodes",
         json::array{
             json::object{{"name", "Figure"}, {"children", {1, 4, 5}},
                          {"extras", {{"components", json::array{json::object{{"type", "EventClick"}, {"fields", json::object{}}}}}}}},
             json::object{{"name", "Skeleton"}, {"children", {2}}},
             json::object{{"name", "Hip"}, {"translation", {0, 1, 0}}, {"children", {3}}},
             json::object{{"name", "Leg"}, {"translation", {0, -0.5, 0}}},
             json::object{{"name", "Skin"}, {"mesh", 0}, {"skin", 0}, {"extras", {{"active", false}}}},
             json::object{{"name", "Prop"}, {"mesh", 1},
                          {"matrix", {0, 0, -2, 0, 0, 2, 0, 0, 2, 0, 0, 0, 3, 4, 5, 1}}},
         }},
        {"meshes", json::array{json::object{{"name", "skin_mesh"}, {"primitives", json::array{skinned}},
                                            {"extras", {{"targetNames", {"mouth_open"}}}}},
                               json::object{{"name", "prop_mesh"}, {"primitives", json::array{plain}}}}},
        {"skins", json::array{json::object{{"joints", {2, 3}}, {"skeleton", 2}, {"inverseBindMatrices", inv}}}},
        {"accessors", accessors},
        {"bufferViews", views},
    };
  }

  // The buffer entry is made afresh on each call, so its length and content follow later edits and
  // additions. It goes into a copy, which leaves `gltf` itself unchanged.
  std::string Text() {
    json::object copy = gltf;
    copy["buffers"] = json::array{json::object{
        {"byteLength", buffer.size()},
        {"uri", "data:application/octet-stream;base64," + engine::Base64::Encode(std::span<const uint8_t>(buffer))}}};
    return json::serialize(copy);
  }

  // The last argument is the name that refusals begin with, which the damage test checks.
  ConvertedModel Convert() { return GltfConverter::ConvertText(Text(), "", "sample.gltf"); }
};

// The reference points into the array, so appending a node can leave it dangling. The rows fetch
// it again for each change.
json::object& Node(json::object& gltf, size_t i) { return gltf["nodes"].as_array()[i].as_object(); }
json::object& Accessor(json::object& gltf, size_t i) { return gltf["accessors"].as_array()[i].as_object(); }

// Null means that the node has no children or none of that name. The pointer refers into the given
// tree, so the converted model has to stay alive while it is used.
const json::object* Child(const json::object& node, const std::string& name) {
  if (!node.contains("children")) return nullptr;
  for (const auto& c : node.at("children").as_array()) {
    if (c.as_object().at("name").as_string() == name) return &c.as_object();
  }
  return nullptr;
}

TEST(GltfConverter, NodesBecomeAPrefabTreeWithTheirComponents) {
  Sample sample;
  const ConvertedModel model = sample.Convert();
  // The model takes its name from the root node, not from the file name.
  EXPECT_EQ(model.name, "Figure");
  EXPECT_EQ(model.prefab.at("components").as_array()[0].as_object().at("type").as_string(), "EventClick");
  const json::object* hip = Child(*Child(model.prefab, "Skeleton"), "Hip");
  ASSERT_NE(hip, nullptr);
  // Comparing the serialized text checks the length, the order and the number form of the array in
  // one go.
  EXPECT_EQ(json::serialize(hip->at("position")), "[0,1,0]");
  ASSERT_NE(Child(*hip, "Leg"), nullptr);
  const json::object* skin = Child(model.prefab, "Skin");
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(skin->at("active"), false);
}

TEST(GltfConverter, ASkinBecomesASkinnedMeshWithBonePathsAndBindMatrices) {
  Sample sample;
  const ConvertedModel model = sample.Convert();
  const json::object& component = Child(model.prefab, "Skin")->at("components").as_array()[0].as_object();
  EXPECT_EQ(component.at("type").as_string(), "SkinnedMesh");
  // Bone paths start below the prefab's root, so "Figure" is not part of them. Node 2 is both the
  // skin's skeleton and its first joint, and it gives the root bone.
  EXPECT_EQ(json::serialize(component.at("fields")), R"({"rootBone":"Skeleton/Hip","bones":["Skeleton/Hip","Skeleton/Hip/Leg"]})");
  EXPECT_EQ(json::serialize(component.at("resources")), R"({"mesh":{"kind":"mesh","name":"skin_mesh"}})");
  ASSERT_EQ(model.meshes.size(), 2u);
  const engine::Mesh& mesh = *model.meshes[0];
  EXPECT_EQ(mesh.name(), "skin_mesh");
  ASSERT_EQ(mesh.vertexCount(), 3u);
  EXPECT_EQ(mesh.positions[1], (engine::Vec3{1, 0, 0}));
  EXPECT_EQ(mesh.joints[2], (std::array<uint16_t, 4>{1, 0, 0, 0}));
  EXPECT_EQ(mesh.weights[2], (std::array<float, 4>{0.5f, 0.5f, 0, 0}));
  // The indices are widened from 16 to 32 bits, and the filler value in the buffer stays out.
  EXPECT_EQ(mesh.indices, (std::vector<uint32_t>{0, 1, 2}));
  ASSERT_EQ(mesh.inverseBindMatrices.size(), 2u);
  // Element 13 is the y translation of a column-major matrix. Two different values show that the
  // matrices keep the order of the joints.
  EXPECT_FLOAT_EQ(mesh.inverseBindMatrices[0].m[13], -1.0f);
  EXPECT_FLOAT_EQ(mesh.inverseBindMatrices[1].m[13], -0.5f);
  ASSERT_EQ(mesh.blendShapes.size(), 1u);
  // The name comes from "targetNames" in the mesh's extras.
  EXPECT_EQ(mesh.blendShapes[0].name, "mouth_open");
  EXPECT_EQ(mesh.blendShapes[0].deltaPositions[2], (engine::Vec3{0, 0.5f, 0}));
}

// A mesh without a skin is carried as a skinned mesh with a single bone, its own node. With an
// identity bind matrix and full weight on bone 0, each vertex moves rigidly with that node.
TEST(GltfConverter, AMeshWithoutASkinFollowsItsOwnNode) {
  Sample sample;
  const ConvertedModel model = sample.Convert();
  const json::object* prop = Child(model.prefab, "Prop");
  const json::object& component = prop->at("components").as_array()[0].as_object();
  EXPECT_EQ(json::serialize(component.at("fields")), R"({"rootBone":"Prop","bones":["Prop"]})");
  const engine::Mesh& mesh = *model.meshes[1];
  EXPECT_EQ(mesh.inverseBindMatrices.size(), 1u);
  EXPECT_EQ(mesh.inverseBindMatrices[0].m, engine::Mat4::Identity().m);
  EXPECT_EQ(mesh.joints, (std::vector<std::array<uint16_t, 4>>(3, {0, 0, 0, 0})));
  EXPECT_EQ(mesh.weights, (std::vector<std::array<float, 4>>(3, {1, 0, 0, 0})));
}

TEST(GltfConverter, AMatrixIsTakenApartIntoTranslationRotationAndScale) {
  Sample sample;
  const ConvertedModel model = sample.Convert();
  const json::object* prop = Child(model.prefab, "Prop");
  // The matrix is stored by columns: (0, 0, -2), (0, 2, 0), (2, 0, 0) and the translation (3, 4,
  // 5). The first three each have length 2, which is the scale.
  EXPECT_EQ(json::serialize(prop->at("position")), "[3,4,5]");
  EXPECT_EQ(json::serialize(prop->at("scale")), "[2,2,2]");
  // The matrix turns +x to -z: a quarter turn about +y.
  const auto& r = prop->at("rotation").as_array();
  // The order is x, y, z, w. A quarter turn halves to 45 degrees, so y is its sine and w its
  // cosine, both 0.7071. The negated quaternion would be the same rotation, but this check expects
  // the positive form.
  EXPECT_NEAR(r[1].to_number<double>(), 0.7071068, 1e-6);
  EXPECT_NEAR(r[3].to_number<double>(), 0.7071068, 1e-6);
  EXPECT_NEAR(r[0].to_number<double>(), 0.0, 1e-6);
  EXPECT_NEAR(r[2].to_number<double>(), 0.0, 1e-6);
}

// A damage is a small edit to the valid sample, made before it is converted, so a refusal can be
// traced to that edit.
struct Damage {
  const char* name;
  std::function<void(Sample&)> apply;
  const char* message;  // part of the refusal
};

void PrintTo(const Damage& row, std::ostream* os) { *os << row.name; }

// Two lists of rows use this fixture. Their prefixes keep the test names apart, so both may have a
// row "NoName".
class GltfConverterDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(GltfConverterDamage, IsRefusedWithItsFault) {
  Sample sample;
  // The edit has to come before Convert, which builds the text from the sample as it stands at
  // that moment.
  GetParam().apply(sample);
  try {
    sample.Convert();
    FAIL() << "converted a damaged model";
  } catch (const BuildError& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    // The message has to start with the source name, so that a failed build tells which model is
    // at fault.
    EXPECT_EQ(std::string(e.what()).rfind("sample.gltf", 0), 0u) << e.what();
  }
}

// Each row breaks one rule of the plain model. "AccessorPastItsView" claims 4 positions of 12
// bytes, 48 in all, in a view of 36. "ViewPastItsBuffer" stretches view 6 to 4096 bytes while the
// buffer has 316. "IndexPastTheVertices" writes 7 into the low byte of the first 16-bit index,
// where the valid indices are 0 to 2. "TwoRoots" lists "Leg" as a scene root beside "Figure".
INSTANTIATE_TEST_SUITE_P(
    Faults, GltfConverterDamage,
    ::testing::Values(
        Damage{"TwoRoots", [](Sample& s) { s.gltf["scenes"].as_array()[0].as_object()["nodes"] = {0, 3}; },
               "has 2 root nodes"},
        Damage{"TwoParents", [](Sample& s) { Node(s.gltf, 1)["children"] = {2, 3}; }, "has two parents"},
        Damage{"NoName", [](Sample& s) { Node(s.gltf, 3).erase("name"); }, "has no name"},
        Damage{"SlashInName", [](Sample& s) { Node(s.gltf, 3)["name"] = "a/b"; }, "has a '/' in its name"},
        Damage{"SameSiblingNames", [](Sample& s) { Node(s.gltf, 5)["name"] = "Skin"; }, "two children named \"Skin\""},
        Damage{"AccessorPastItsView", [](Sample& s) { Accessor(s.gltf, 0)["count"] = 4; },
               "reads past the end of its buffer view"},
        Damage{"ViewPastItsBuffer",
               [](Sample& s) { s.gltf["bufferViews"].as_array()[6].as_object()["byteLength"] = 4096; },
               "reaches past its buffer"},
        Damage{"IndexPastTheVertices", [](Sample& s) { s.buffer[s.gltf["bufferViews"].as_array()[4].as_object()["byteOffset"].to_number<size_t>()] = 7; },
               "has index 7 past its 3 vertices"},
        Damage{"JointPastTheSkin", [](Sample& s) { s.gltf["skins"].as_array()[0].as_object()["joints"] = json::array{2};
                                                   // One joint is left, so the inverse bind matrices
                                                   // are cut to one as well. What remains wrong is that
                                                   // vertices 1 and 2 still use joint 1.
                                                   s.gltf["accessors"].as_array()[6].as_object()["count"] = 1; },
               "uses joint 1, past the 1 joints of its skin"},
        Damage{"NotTriangles",
               [](Sample& s) { s.gltf["meshes"].as_array()[1].as_object()["primitives"].as_array()[0].as_object()["mode"] = 1; },
               "is not made of triangles"},
        Damage{"SkinnedWithoutWeights",
               [](Sample& s) {
                 // JOINTS_0 stays in place, so this covers a mesh that has only one half of the
                 // pair.
                 s.gltf["meshes"].as_array()[0].as_object()["primitives"].as_array()[0].as_object()["attributes"].as_object().erase("WEIGHTS_0");
               },
               "lacks JOINTS_0 or WEIGHTS_0"},
        Damage{"PositionsOfIntegers", [](Sample& s) { Accessor(s.gltf, 0)["componentType"] = 5123; }, "is not FLOAT"},
        Damage{"WrongTargetNames",
               [](Sample& s) { s.gltf["meshes"].as_array()[0].as_object()["extras"] = {{"targetNames", {"a", "b"}}}; },
               "not one name per morph target"},
        Damage{"JointOutsideThePrefab",
               [](Sample& s) {
                 // The new node has index 6 and is neither a child nor a scene root, so it exists
                 // in the file without being part of the prefab. The skin can name it but gets no
                 // path for it.
                 s.gltf["nodes"].as_array().push_back(json::object{{"name", "Stray"}});
                 s.gltf["skins"].as_array()[0].as_object()["joints"] = {2, 6};
               },
               "outside the prefab"},
        Damage{"ComponentWithoutType",
               [](Sample& s) { Node(s.gltf, 0)["extras"] = json::object{{"components", json::array{json::object{{"fields", json::object{{"radius", 1}}}}}}}; },
               "has no \"type\" text"},
        Damage{"NotGltf", [](Sample& s) { s.gltf.erase("asset"); s.gltf["accessors"] = "none"; }, "not a readable glTF file"}),
    test::RowName());

// Adds the animation "wave" to a sample: the rotation of "Hip" (linear), the translation of "Leg"
// (step keys), and the morph-target weight of "Skin" (linear); accessors 7 to 11.
void AddAnimation(Sample& s) {
  // Both references are used only before "animations" is added below. Inserting a new member can
  // move the values of an object and would leave them dangling.
  json::array& views = s.gltf["bufferViews"].as_array();
  json::array& accessors = s.gltf["accessors"].as_array();
  // Works like the lambda in Sample but for floats alone, hence 4 bytes a value and a fixed
  // component type. The count is in elements: 12 floats make 3 quaternions.
  const auto add = [&](const auto& values, int count, const char* type) {
    const size_t offset = s.Put(values);
    views.push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", values.size() * 4}});
    accessors.push_back({{"bufferView", views.size() - 1}, {"componentType", 5126}, {"type", type}, {"count", count}});
    return accessors.size() - 1;
  };
  // Sine and cosine of 45 degrees, which make the middle key (0, h, 0, h) a quarter turn about y
  // between two identity keys.
  const float h = 0.70710678f;
  // The numbering continues from the sample: times 7, rotations 8, step times 9, positions 10 and
  // weights 11. Accessor 7 feeds both the rotation and the weights, so damage to it reaches two
  // samplers.
  const size_t times = add(std::vector<float>{0, 0.5f, 1.5f}, 3, "SCALAR");
  const size_t rotations = add(std::vector<float>{0, 0, 0, 1, 0, h, 0, h, 0, 0, 0, 1}, 3, "VEC4");
  const size_t steps = add(std::vector<float>{0, 1}, 2, "SCALAR");
  const size_t positions = add(std::vector<float>{0, -0.5f, 0, 0, -0.25f, 0}, 2, "VEC3");
  const size_t weights = add(std::vector<float>{0, 1, 0}, 3, "SCALAR");
  s.gltf["animations"] = json::array{json::object{
      {"name", "wave"},
      {"samplers", json::array{json::object{{"input", times}, {"output", rotations}},
                               json::object{{"input", steps}, {"output", positions}, {"interpolation", "STEP"}},
                               json::object{{"input", times}, {"output", weights}, {"interpolation", "LINEAR"}}}},
      {"channels", json::array{json::object{{"sampler", 0}, {"target", {{"node", 2}, {"path", "rotation"}}}},
                               json::object{{"sampler", 1}, {"target", {{"node", 3}, {"path", "translation"}}}},
                               json::object{{"sampler", 2}, {"target", {{"node", 4}, {"path", "weights"}}}}}}}};
}

// These helpers look up the animation anew on each call and need AddAnimation to have run, since
// as_array() throws on the null that a missing member gives.
json::object& Animation(Sample& s) { return s.gltf["animations"].as_array()[0].as_object(); }
json::object& Channel(Sample& s, size_t i) { return Animation(s)["channels"].as_array()[i].as_object(); }
json::object& Sampler(Sample& s, size_t i) { return Animation(s)["samplers"].as_array()[i].as_object(); }

TEST(GltfConverter, AnimationsBecomeClipsWithCurvesOnTheNodePaths) {
  Sample sample;
  AddAnimation(sample);
  const ConvertedModel model = sample.Convert();
  ASSERT_EQ(model.clips.size(), 1u);
  const engine::AnimationClipAsset& clip = *model.clips[0];
  EXPECT_EQ(clip.name(), "wave");
  // The length is the latest key of any curve: the rotation ends at 1.5 and the step curve already
  // at 1.
  EXPECT_FLOAT_EQ(clip.length, 1.5f);
  ASSERT_EQ(clip.curves.size(), 3u);
  const auto& rotation = clip.curves[0];
  EXPECT_EQ(rotation.path, "Skeleton/Hip");
  EXPECT_EQ(rotation.property, engine::AnimatedProperty::Rotation);
  EXPECT_EQ(rotation.times, (std::vector<float>{0, 0.5f, 1.5f}));
  // Each key has four values, so index 5 is the y part of key 1, the quarter turn.
  EXPECT_NEAR(rotation.values[5], 0.70710678f, 1e-6f);
  // A step holds its value up to the next key, then jumps: two keys at the step's time.
  const auto& step = clip.curves[1];
  EXPECT_EQ(step.path, "Skeleton/Hip/Leg");
  EXPECT_EQ(step.property, engine::AnimatedProperty::Position);
  // The two source keys at 0 and 1 become three: -0.5 at 0, -0.5 again at 1 to hold the value, and
  // -0.25 at 1 for the jump. Linear playback between the first two then stays flat.
  EXPECT_EQ(step.times, (std::vector<float>{0, 1, 1}));
  EXPECT_EQ(step.values, (std::vector<float>{0, -0.5f, 0, 0, -0.5f, 0, 0, -0.25f, 0}));
  const auto& weight = clip.curves[2];
  EXPECT_EQ(weight.path, "Skin");
  EXPECT_EQ(weight.property, engine::AnimatedProperty::BlendShape);
  // The weight channel names only a node; the curve gets its blend shape's name from the morph
  // target of that node's mesh.
  EXPECT_EQ(weight.blendShape, "mouth_open");
  EXPECT_EQ(weight.values, (std::vector<float>{0, 1, 0}));
  // The clip survives its bundle encoding.
  std::string why;
  // The decoder is given the name as an argument, and `why` takes the reason, which is printed if
  // decoding fails.
  const auto decoded = engine::AnimationClipAsset::Decode(engine::AnimationClipAsset::Encode(clip), "wave", why);
  ASSERT_NE(decoded, nullptr) << why;
  EXPECT_EQ(decoded->curves.size(), 3u);
}

TEST(GltfConverter, AModelWithoutAnimationsHasNoClips) {
  Sample sample;
  EXPECT_TRUE(sample.Convert().clips.empty());
}

// Each row first adds the valid animation and then breaks one thing in it. "FewerValuesThanKeys"
// leaves 2 rotations for 3 times. "ValuesPastTheirView" raises both the times and the positions of
// the step curve to 4, so their counts still agree and the fault is the reading: 4 times need 16
// bytes where the view has 8.
INSTANTIATE_TEST_SUITE_P(
    AnimationFaults, GltfConverterDamage,
    ::testing::Values(
        Damage{"NoName", [](Sample& s) { AddAnimation(s); Animation(s).erase("name"); }, "has no name; clips are found by name"},
        Damage{"SameName",
               [](Sample& s) {
                 AddAnimation(s);
                 // The copy is valid in itself; only its name clashes with the first.
                 s.gltf["animations"].as_array().push_back(s.gltf["animations"].as_array()[0]);
               },
               "names two animations \"wave\""},
        Damage{"MissingSampler", [](Sample& s) { AddAnimation(s); Channel(s, 1)["sampler"] = 7; }, "names sampler 7, which does not exist"},
        Damage{"MissingNode", [](Sample& s) { AddAnimation(s); Channel(s, 0)["target"].as_object()["node"] = 40; },
               "targets node 40, which does not exist"},
        Damage{"NodeOutsideThePrefab",
               [](Sample& s) {
                 AddAnimation(s);
                 s.gltf["nodes"].as_array().push_back(json::object{{"name", "Stray"}});
                 // Node 6 is the stray node just added, so it exists but has no path in the
                 // prefab. "MissingNode" covers an index with no node at all.
                 Channel(s, 0)["target"].as_object()["node"] = 6;
               },
               "which is outside the prefab"},
        Damage{"TwiceOnOneProperty", [](Sample& s) { AddAnimation(s); Channel(s, 1)["target"].as_object()["node"] = 2;
                                                     // Channel 1 becomes a full duplicate of channel 0,
                                                     // with the same node, path and sampler. The rotation
                                                     // data therefore fits, and the repetition is the
                                                     // fault that remains.
                                                     Channel(s, 1)["target"].as_object()["path"] = "rotation";
                                                     Channel(s, 1)["sampler"] = 0; },
               "animates the rotation of node 2 a second time"},
        Damage{"CubicSpline", [](Sample& s) { AddAnimation(s); Sampler(s, 0)["interpolation"] = "CUBICSPLINE"; },
               "uses CUBICSPLINE interpolation; only LINEAR and STEP keys can be carried"},
        Damage{"TimesNotAscending", [](Sample& s) { AddAnimation(s);
                                                    std::vector<float> t{0, 1.5f, 0.5f};
                                                    // The 12 bytes replace all three times. 0 to 1.5
                                                    // still rises and 1.5 to 0.5 falls, so the fault
                                                    // lies at key 2.
                                                    std::memcpy(s.buffer.data() + s.gltf["bufferViews"].as_array()[7].as_object()["byteOffset"].to_number<size_t>(), t.data(), 12); },
               "not ascending at key 2"},
        Damage{"NegativeTime", [](Sample& s) { AddAnimation(s);
                                               const float t = -1;
                                               // Only the first time is overwritten, giving -1, 0.5
                                               // and 1.5. These still ascend, so the sign alone is
                                               // at fault.
                                               std::memcpy(s.buffer.data() + s.gltf["bufferViews"].as_array()[7].as_object()["byteOffset"].to_number<size_t>(), &t, 4); },
               "negative or not ascending at key 0"},
        Damage{"FewerValuesThanKeys", [](Sample& s) { AddAnimation(s); Accessor(s.gltf, 8)["count"] = 2; }, "has 2 values for 3 keys"},
        Damage{"ValuesPastTheirView", [](Sample& s) { AddAnimation(s); Accessor(s.gltf, 9)["count"] = 4; Accessor(s.gltf, 10)["count"] = 4; },
               "reads past the end of its buffer view"},
        Damage{"RotationOfTheWrongType", [](Sample& s) { AddAnimation(s); Accessor(s.gltf, 8)["type"] = "VEC3"; }, "is not of type VEC4"},
        Damage{"NotAUnitQuaternion", [](Sample& s) { AddAnimation(s);
                                                     const float two = 2;
                                                     // Byte 12 is the w part of key 0, after three floats
                                                     // of 4 bytes. The key becomes (0, 0, 0, 2), whose
                                                     // length is 2 and not 1.
                                                     std::memcpy(s.buffer.data() + s.gltf["bufferViews"].as_array()[8].as_object()["byteOffset"].to_number<size_t>() + 12, &two, 4); },
               "key 0 is not a unit quaternion"},
        Damage{"UnknownPath", [](Sample& s) { AddAnimation(s); Channel(s, 0)["target"].as_object()["path"] = "pointer"; },
               "only translation, rotation, scale and weights animate"},
        Damage{"WeightsWithoutMorphTargets", [](Sample& s) { AddAnimation(s); Channel(s, 2)["target"].as_object()["node"] = 3; },
               "animates weights of a node without morph targets"},
        Damage{"NoChannels", [](Sample& s) { AddAnimation(s); Animation(s)["channels"] = json::array{}; }, "has no channels"}),
    test::RowName());

TEST(GltfConverter, AFileThatIsNotThereIsRefused) {
  // The one test here that goes through ConvertFile; a path that cannot be read has to give the
  // same kind of error as a damaged model.
  EXPECT_THROW(GltfConverter::ConvertFile("/nonexistent/model.gltf"), BuildError);
}

}  // namespace
