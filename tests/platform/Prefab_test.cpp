/*
 * Follows prefabs from JSON text to live nodes: Parse gives a shared description, or null and a
 * log line, and Instantiate builds a node tree from it and wakes its components. The Rig component
 * copies what it finds in Awake into one list shared by the tests, which they read after
 * instantiating; the fixture registers Rig and clears that list first. Tables further down cover
 * refused texts and single field reads, the latter on a PrefabFields made without a prefab, and
 * two tests try trees exactly at the size limits.
 */
#include "platform/assets/Prefab.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/assets/ComponentRegistry.h"
#include "platform/assets/TextAsset.h"
#include "platform/mesh/Mesh.h"
#include "support/LogCapture.h"
#include "support/RowName.h"
#include "support/TestEngine.h"

namespace {

using engine::Node;
using engine::Prefab;
using engine::PrefabFields;

// Counts the node itself plus its subtree by recursion, inactive nodes included. For kAvatar that
// is 1 for the root, 2 for Body and Hand, and 2 for Hidden and Deep, so 5.
size_t CountNodes(const Node& node) {
  size_t n = 1;
  for (size_t i = 0; i < node.childCount(); ++i) n += CountNodes(*node.child(i));
  return n;
}

// Climbs the parent links to the node that has none. For a prefab placed under a container this
// would be the container's root, not the prefab's.
const Node& Top(const Node& node) { return node.parent() ? Top(*node.parent()) : node; }

// What a rig component saw in its Awake.
struct Seen {
  std::string node;
  size_t treeNodes = 0;
  // The name of the node the handle led to, or "(none)" for an empty handle. Names are copied, so
  // a record does not depend on its nodes staying alive.
  std::string target;
  float speed = 0;
  int count = 0;
  bool flag = false;
  std::string label;
  engine::Vec3 offset;
  std::string mesh;
};

// The list lives as long as the program, so entries of one test would show up in the next if SetUp
// did not clear it.
std::vector<Seen>& Awakes() {
  static std::vector<Seen> seen;
  return seen;
}

// A component set from its prefab fields; Awake notes the tree and the fields as it finds them.
class Rig : public engine::Component {
 public:
  float speed = 0;
  int count = 0;
  bool flag = false;
  std::string label;
  engine::Vec3 offset;
  engine::Handle<Node> target;
  std::shared_ptr<const engine::Mesh> mesh;

  void Awake() override {
    // The values fill Seen by position, so a member added to or moved in Seen needs the same
    // change here.
    Awakes().push_back({node()->name(), CountNodes(Top(*node())), target ? target->name() : "(none)", speed, count,
                        flag, label, offset, mesh ? mesh->name() : "(none)"});
  }
};

// The results of the plain reads are ignored: a read that finds nothing leaves its target as it
// was, so the member keeps the default from Rig.
void ReadRig(Rig& rig, const PrefabFields& f) {
  f.Number("speed", rig.speed);
  f.Integer("count", rig.count);
  f.Bool("flag", rig.flag);
  f.String("label", rig.label);
  f.Vector("offset", rig.offset);
  std::string path;
  // Paths start at the prefab's root, not at the component's own node, and the empty path is the
  // root itself. The check keeps an absent field apart from an empty one: without it a Rig with no
  // target would point at the root.
  if (f.String("target", path)) rig.target = f.NodeAt(path);
  // Null when the resource is missing or is not a Mesh, which Awake then notes as "(none)".
  rig.mesh = f.Resource<engine::Mesh>("mesh");
}

class PrefabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registered before each test because one test below puts another reader under the same name.
    engine::ComponentRegistry::Register<Rig>("Rig", ReadRig);
    Awakes().clear();
  }

  // The fixed name "prefab" is part of the log lines the tests expect. Texts without resources can
  // leave the lookup empty.
  std::shared_ptr<const Prefab> Parse(std::string_view json, Prefab::ResourceLookup lookup = {}) {
    return Prefab::Parse(json, "prefab", lookup);
  }

  // GoogleTest builds a new fixture object for each test, so nodes made in one test are not seen
  // in another.
  test::TestEngine te;
};

// Five nodes and three Rigs, chosen so that references point both ways: the root's Rig refers down
// to Hand, the one on Hand refers up to the root through an empty path, and the one on Deep sits
// below an inactive node and refers to that parent.
const char* kAvatar = R"({
  "name": "Avatar", "position": [1, 2, 3], "rotation": [0, 0, 0.5, 0.8660254], "scale": [2, 2, 2],
  "components": [{"type": "Rig", "fields": {"target": "Body/Hand", "speed": 1.5, "count": 3, "flag": true,
                                            "label": "root", "offset": [0, 1, 0]}}],
  "children": [
    {"name": "Body", "children": [
      {"name": "Hand", "position": [0.5, 0, 0],
       "components": [{"type": "Rig", "fields": {"target": "", "label": "hand"}}]}]},
    {"name": "Hidden", "active": false, "children": [
      {"name": "Deep", "components": [{"type": "Rig", "fields": {"target": "Hidden", "label": "deep"}}]}]}
  ]})";

TEST_F(PrefabTest, BuildsNamesTransformsAndActiveFlags) {
  const auto prefab = Parse(kAvatar);
  ASSERT_NE(prefab, nullptr);
  Node* root = prefab->Instantiate(te.engine());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->name(), "Avatar");
  EXPECT_EQ(root->parent(), nullptr);
  EXPECT_EQ(root->localPosition, (engine::Vec3{1, 2, 3}));
  EXPECT_EQ(root->localRotation, (engine::Quat{0, 0, 0.5f, 0.8660254f}));
  EXPECT_EQ(root->localScale, (engine::Vec3{2, 2, 2}));
  ASSERT_EQ(root->childCount(), 2u);
  EXPECT_EQ(root->child(0)->name(), "Body");
  EXPECT_EQ(root->child(1)->name(), "Hidden");
  Node* hand = root->Find("Body/Hand");
  ASSERT_NE(hand, nullptr);
  EXPECT_EQ(hand->localPosition, (engine::Vec3{0.5f, 0, 0}));
  // Hand gives no scale in the text, so it must get one and not zero.
  EXPECT_EQ(hand->localScale, engine::Vec3::One());
  EXPECT_TRUE(root->activeSelf());
  EXPECT_TRUE(hand->activeInHierarchy());
  EXPECT_FALSE(root->Find("Hidden")->activeSelf());
  // Deep is active by itself, the default when the text says nothing, but its inactive parent
  // keeps it inactive in the hierarchy.
  EXPECT_TRUE(root->Find("Hidden/Deep")->activeSelf());
  EXPECT_FALSE(root->Find("Hidden/Deep")->activeInHierarchy());
}

TEST_F(PrefabTest, EveryAwakeSeesTheWholeTreeAndItsFields) {
  const auto prefab = Parse(kAvatar);
  ASSERT_NE(prefab, nullptr);
  Node* root = prefab->Instantiate(te.engine());
  // Two and not three, as the Rig on Deep sleeps under Hidden. The root's Rig comes before the one
  // on Hand, so parents wake before their children here.
  ASSERT_EQ(Awakes().size(), 2u);
  const Seen& atRoot = Awakes()[0];
  EXPECT_EQ(atRoot.node, "Avatar");
  // The root's Rig wakes first and already counts 5 nodes, which shows that the tree is complete
  // before the first Awake. Waking nodes while they are built would give a smaller number, and
  // "Body/Hand" could not be found yet.
  EXPECT_EQ(atRoot.treeNodes, 5u);
  EXPECT_EQ(atRoot.target, "Hand");
  EXPECT_EQ(atRoot.speed, 1.5f);
  EXPECT_EQ(atRoot.count, 3);
  EXPECT_TRUE(atRoot.flag);
  EXPECT_EQ(atRoot.label, "root");
  EXPECT_EQ(atRoot.offset, (engine::Vec3{0, 1, 0}));
  const Seen& atHand = Awakes()[1];
  EXPECT_EQ(atHand.node, "Hand");
  EXPECT_EQ(atHand.treeNodes, 5u);
  EXPECT_EQ(atHand.target, "Avatar");
  EXPECT_EQ(atHand.label, "hand");
  // No "speed" is given for this Rig, so the value is the member's own default.
  EXPECT_EQ(atHand.speed, 0.0f);
  // The component under the inactive node has its fields but wakes only with its node.
  root->Find("Hidden")->SetActive(true);
  ASSERT_EQ(Awakes().size(), 3u);
  EXPECT_EQ(Awakes()[2].node, "Deep");
  EXPECT_EQ(Awakes()[2].target, "Hidden");
  EXPECT_EQ(Awakes()[2].label, "deep");
}

TEST_F(PrefabTest, RootDescribedInactiveWakesNothingUntilActivated) {
  // The Rig on the child has no "fields" at all, which is allowed and leaves its members at their
  // defaults.
  const auto prefab = Parse(R"({"name":"R","active":false,"components":[{"type":"Rig","fields":{"label":"r"}}],
                                "children":[{"name":"C","components":[{"type":"Rig"}]}]})");
  ASSERT_NE(prefab, nullptr);
  Node* root = prefab->Instantiate(te.engine());
  EXPECT_FALSE(root->activeSelf());
  EXPECT_TRUE(Awakes().empty());
  root->SetActive(true);
  // Activating the root wakes the child's Rig too, since the child is active by itself and was
  // held back by the root alone.
  ASSERT_EQ(Awakes().size(), 2u);
  EXPECT_EQ(Awakes()[0].label, "r");
  EXPECT_EQ(Awakes()[0].treeNodes, 2u);
}

TEST_F(PrefabTest, InstantiatesUnderAParentKeepingLocalTransforms) {
  Node* parent = te.engine().CreateNode("Container");
  parent->localPosition = {10, 0, 0};
  const auto prefab = Parse(R"({"name":"Screen","position":[1,0,0]})");
  Node* first = prefab->Instantiate(te.engine(), parent);
  // One description can be instantiated repeatedly; the second call gives a separate tree beside
  // the first.
  Node* second = prefab->Instantiate(te.engine(), parent);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, first);
  EXPECT_EQ(first->parent(), parent);
  EXPECT_EQ(parent->childCount(), 2u);
  EXPECT_EQ(first->localPosition, (engine::Vec3{1, 0, 0}));
  // The position in the text stays local to the parent: 10 from the container plus 1 from the
  // prefab gives 11 in the world.
  EXPECT_EQ(first->WorldPosition(), (engine::Vec3{11, 0, 0}));
  // The container is the one root; the two instances hang below it and are not roots themselves.
  EXPECT_EQ(te.engine().rootCount(), 1u);
}

TEST_F(PrefabTest, UnknownComponentTypeIsLeftOutWithALogLine) {
  const auto prefab = Parse(R"({"name":"R","components":[{"type":"NoSuchThing"},{"type":"Rig"}]})");
  ASSERT_NE(prefab, nullptr);
  // The capture starts after Parse, so the line counted below comes from Instantiate. An unknown
  // type does not make Parse refuse the text.
  test::LogCapture log;
  Node* root = prefab->Instantiate(te.engine());
  EXPECT_EQ(log.Count("Prefab \"prefab\": unknown component type \"NoSuchThing\" on node \"R\", left out"), 1u);
  EXPECT_EQ(root->componentCount(), 1u);
  EXPECT_NE(root->GetComponent<Rig>(), nullptr);
  EXPECT_EQ(Awakes().size(), 1u);
}

TEST_F(PrefabTest, ReferenceToAMissingPathIsEmpty) {
  const auto prefab = Parse(R"({"name":"R","components":[{"type":"Rig","fields":{"target":"No/Such"}}]})");
  // A path that leads nowhere leaves the handle empty, and the component still wakes.
  prefab->Instantiate(te.engine());
  ASSERT_EQ(Awakes().size(), 1u);
  EXPECT_EQ(Awakes()[0].target, "(none)");
}

TEST_F(PrefabTest, ResourcesAreDecodedOncePerPrefabAndMissingOnesLeftOut) {
  std::vector<std::string> asked;
  const auto lookup = [&](engine::AssetKind kind, std::string_view name) -> std::shared_ptr<const engine::Asset> {
    // Notes the requests in order as "kind:name", so that repeated ones would show up in the list.
    asked.push_back(std::string(engine::AssetKindName(kind)) + ":" + std::string(name));
    if (kind == engine::AssetKind::Mesh && name == "body") return std::make_shared<engine::Mesh>("body");
    return nullptr;
  };
  // Set up before Parse, because resources are looked up, and missing ones logged, while the text
  // is parsed and not at Instantiate.
  test::LogCapture log;
  const auto prefab = Parse(R"({"name":"R","components":[
      {"type":"Rig","resources":{"mesh":{"kind":"mesh","name":"body"},"extra":{"kind":"text","name":"gone"}}},
      {"type":"Rig","resources":{"mesh":{"kind":"mesh","name":"body"}}}],
      "children":[{"name":"C","components":[{"type":"Rig","resources":{"mesh":{"kind":"mesh","name":"absent"}}}]}]})",
                            lookup);
  ASSERT_NE(prefab, nullptr);
  // The text names four resources, but "body" appears twice and is asked for once, which leaves
  // three requests in the order of the text.
  EXPECT_EQ(asked, (std::vector<std::string>{"mesh:body", "text:gone", "mesh:absent"}));
  EXPECT_TRUE(log.Contains("resource \"extra\" (text \"gone\") is missing, left out"));
  EXPECT_TRUE(log.Contains("resource \"mesh\" (mesh \"absent\") is missing, left out"));
  // The missing "extra" has no entry at all, not an entry holding null.
  EXPECT_EQ(prefab->root().components[0].resources.size(), 1u);
  // Both components hold the same shared pointer, not two equal meshes.
  EXPECT_EQ(prefab->root().components[0].resources.at("mesh"), prefab->root().components[1].resources.at("mesh"));
  prefab->Instantiate(te.engine());
  ASSERT_EQ(Awakes().size(), 3u);
  EXPECT_EQ(Awakes()[0].mesh, "body");
  EXPECT_EQ(Awakes()[2].mesh, "(none)");
}

TEST_F(PrefabTest, ResourceOfAnotherTypeThanAskedReadsAsEmpty) {
  const auto lookup = [](engine::AssetKind, std::string_view name) -> std::shared_ptr<const engine::Asset> {
    // The kind in the text matches what the lookup returns, so Parse accepts it. The mismatch
    // appears when ReadRig asks for "mesh" as a Mesh and gets null.
    return std::make_shared<engine::TextAsset>(std::string(name), "text");
  };
  const auto prefab = Parse(R"({"name":"R","components":[{"type":"Rig","resources":{"mesh":{"kind":"text","name":"t"}}}]})",
                            lookup);
  ASSERT_NE(prefab, nullptr);
  prefab->Instantiate(te.engine());
  ASSERT_EQ(Awakes().size(), 1u);
  EXPECT_EQ(Awakes()[0].mesh, "(none)");
}

TEST_F(PrefabTest, RegisteringATypeAgainReplacesIt) {
  // This reader ignores the fields, so the label tells which of the two readers ran.
  engine::ComponentRegistry::Register<Rig>("Rig", [](Rig& rig, const PrefabFields&) { rig.label = "replaced"; });
  const auto prefab = Parse(R"({"name":"R","components":[{"type":"Rig","fields":{"label":"from fields"}}]})");
  prefab->Instantiate(te.engine());
  ASSERT_EQ(Awakes().size(), 1u);
  EXPECT_EQ(Awakes()[0].label, "replaced");
  EXPECT_EQ(engine::ComponentRegistry::Find("NoSuchThing"), nullptr);
}

// ---- Refused text ----------------------------------------------------------------------------

std::string Nested(int depth) {
  // The opening parts are appended and the closing parts put in front, since the innermost node
  // closes first. Nested(2) gives {"name":"n0","children":[{"name":"n1"}]}.
  std::string open, close;
  for (int i = 0; i < depth; ++i) {
    open += R"({"name":"n)" + std::to_string(i) + R"(")";
    if (i + 1 < depth) open += R"(,"children":[)";
    close = (i + 1 < depth ? "]}" : "}") + close;
  }
  return open + close;
}

// The count includes the root, so the loop starts at 1: Wide(3) gives a root with two children.
std::string Wide(size_t nodes) {
  std::string text = R"({"name":"root","children":[)";
  for (size_t i = 1; i < nodes; ++i) text += std::string(i > 1 ? "," : "") + R"({"name":"c"})";
  return text + "]}";
}

struct Refusal {
  const char* name;
  // A function, so that the very long texts are built when their case runs and not together with
  // the table.
  std::function<std::string()> text;
  // A part of the expected log line, without the beginning that the refusals share.
  const char* logged;
};

void PrintTo(const Refusal& row, std::ostream* os) { *os << row.name; }

// The rows break one rule each. 1e39 is a valid JSON number but lies above the largest float,
// about 3.4e38. The limit rows go one past the allowed depth and node count, while the text nested
// 100000 deep ends with a different message than the one just beyond 64.
const Refusal kRefusals[] = {
    {"NotJson", [] { return "{\"name\":"; }, "not JSON"},
    {"NotAnObject", [] { return "[1]"; }, "a node is not an object"},
    {"WithoutName", [] { return R"({"active":true})"; }, "a node without a \"name\" text"},
    {"NameNotText", [] { return R"({"name":3})"; }, "a node without a \"name\" text"},
    {"ActiveNotBool", [] { return R"({"name":"a","active":1})"; }, "node \"a\": \"active\" is not true or false"},
    {"PositionOfTwoNumbers", [] { return R"({"name":"a","position":[1,2]})"; }, "\"position\" is not 3 numbers"},
    {"RotationOfTexts", [] { return R"({"name":"a","rotation":["0","0","0","1"]})"; }, "\"rotation\" is not 4 numbers"},
    {"ScaleBeyondFloat", [] { return R"({"name":"a","scale":[1e39,1,1]})"; }, "\"scale\" is not 3 numbers"},
    {"ComponentsNotAList", [] { return R"({"name":"a","components":{}})"; }, "\"components\" is not a list"},
    {"ComponentWithoutType", [] { return R"({"name":"a","components":[{"fields":{}}]})"; },
     "a component without a \"type\" text"},
    {"FieldsNotAnObject", [] { return R"({"name":"a","components":[{"type":"Rig","fields":[]}]})"; },
     "Rig \"fields\" is not an object"},
    {"ResourcesNotAnObject", [] { return R"({"name":"a","components":[{"type":"Rig","resources":1}]})"; },
     "Rig \"resources\" is not an object"},
    {"ResourceOfUnknownKind",
     [] { return R"({"name":"a","components":[{"type":"Rig","resources":{"m":{"kind":"prefab","name":"x"}}}]})"; },
     "Rig resource \"m\" is not"},
    {"ResourceWithoutName", [] { return R"({"name":"a","components":[{"type":"Rig","resources":{"m":{"kind":"mesh"}}}]})"; },
     "Rig resource \"m\" is not"},
    {"ChildrenNotAList", [] { return R"({"name":"a","children":{"name":"b"}})"; }, "\"children\" is not a list"},
    {"ChildNotAnObject", [] { return R"({"name":"a","children":["b"]})"; }, "a node is not an object"},
    {"DeeperThanTheLimit", [] { return Nested(Prefab::kMaxDepth + 1); }, "nodes nested deeper than 64"},
    {"FarDeeperThanTheLimit", [] { return Nested(100000); }, "nested too deep"},
    {"MoreNodesThanTheLimit", [] { return Wide(Prefab::kMaxNodes + 1); }, "more than 20000 nodes"},
};

class PrefabRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(PrefabRefusal, GivesNothingAndALogLine) {
  test::LogCapture log;
  EXPECT_EQ(Prefab::Parse(GetParam().text(), "bad", {}), nullptr);
  // Exactly one line per refused text, so a fault in a child must not be reported again by the
  // nodes above it.
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.Contains(std::string("Prefab \"bad\" refused: ")));
  EXPECT_TRUE(log.Contains(GetParam().logged)) << (log.lines().empty() ? "" : log.lines().back());
}

INSTANTIATE_TEST_SUITE_P(Texts, PrefabRefusal, ::testing::ValuesIn(kRefusals), test::RowName());

TEST(PrefabLimits, TreesAtTheLimitsAreTaken) {
  test::LogCapture log;
  const auto deep = Prefab::Parse(Nested(Prefab::kMaxDepth), "deep", {});
  ASSERT_NE(deep, nullptr);
  int depth = 1;
  // Walks down the first children. The root counts as depth 1, so a chain of 64 nodes takes 63
  // steps and ends at 64.
  for (const Prefab::NodeDesc* n = &deep->root(); !n->children.empty(); n = &n->children[0]) ++depth;
  EXPECT_EQ(depth, Prefab::kMaxDepth);
  const auto wide = Prefab::Parse(Wide(Prefab::kMaxNodes), "wide", {});
  ASSERT_NE(wide, nullptr);
  // The root takes one of the allowed nodes, which leaves 19999 children at a limit of 20000.
  EXPECT_EQ(wide->root().children.size(), Prefab::kMaxNodes - 1);
  EXPECT_TRUE(log.lines().empty());
}

TEST(PrefabLimits, DeepestTreeInstantiatesWhole) {
  test::TestEngine te;
  const auto deep = Prefab::Parse(Nested(Prefab::kMaxDepth), "deep", {});
  ASSERT_NE(deep, nullptr);
  Node* root = deep->Instantiate(te.engine());
  ASSERT_NE(root, nullptr);
  // Checks that Instantiate drops no level at the greatest depth Parse accepts. The cast is needed
  // because kMaxDepth is compared as a signed int elsewhere.
  EXPECT_EQ(CountNodes(*root), static_cast<size_t>(Prefab::kMaxDepth));
}

// ---- Field reads ----------------------------------------------------------------------------

enum class Read { Number, Integer, Bool, String, Vector };

struct FieldRead {
  const char* name;
  const char* fields;
  Read read;
  bool found;
  std::string value;  // what was read, printed; the untouched default when not found
  // An absent field is not logged, while one of the wrong type or out of range is.
  bool logged;
};

void PrintTo(const FieldRead& row, std::ostream* os) { *os << row.name; }

// The targets start with values that a successful read in the table does not produce, such as -7,
// so the returned text shows whether a read wrote to them. std::to_string prints floats with six
// decimals, hence "0.250000" for 0.25.
std::string ReadField(const PrefabFields& f, Read read, bool& found) {
  float number = -7;
  int integer = -7;
  bool flag = false;
  std::string text = "default";
  engine::Vec3 v{-7, -7, -7};
  switch (read) {
    case Read::Number: found = f.Number("k", number); return std::to_string(number);
    case Read::Integer: found = f.Integer("k", integer); return std::to_string(integer);
    case Read::Bool: found = f.Bool("k", flag); return flag ? "true" : "false";
    case Read::String: found = f.String("k", text); return text;
    case Read::Vector:
      // A vector is read whole or not at all: for [1,2,"3"] the three parts stay -7, though the
      // first two are numbers.
      found = f.Vector("k", v);
      return std::to_string(v.x) + "," + std::to_string(v.y) + "," + std::to_string(v.z);
  }
  return "";
}

// Integers are judged by value and not by spelling: 2.0 reads as 2, while 2.5 is refused, and so
// is 3000000000, which is above the largest 32-bit int, 2147483647. Numbers, texts and booleans
// are not converted into one another.
const FieldRead kFieldReads[] = {
    {"NumberFromDecimal", R"({"k":0.25})", Read::Number, true, "0.250000", false},
    {"NumberFromInteger", R"({"k":-3})", Read::Number, true, "-3.000000", false},
    {"NumberAbsent", R"({})", Read::Number, false, "-7.000000", false},
    {"NumberFromText", R"({"k":"1"})", Read::Number, false, "-7.000000", true},
    {"NumberBeyondFloat", R"({"k":1e300})", Read::Number, false, "-7.000000", true},
    {"IntegerFromInteger", R"({"k":42})", Read::Integer, true, "42", false},
    {"IntegerFromWholeDecimal", R"({"k":2.0})", Read::Integer, true, "2", false},
    {"IntegerFromFraction", R"({"k":2.5})", Read::Integer, false, "-7", true},
    {"IntegerBeyondInt", R"({"k":3000000000})", Read::Integer, false, "-7", true},
    {"IntegerFromBool", R"({"k":true})", Read::Integer, false, "-7", true},
    {"BoolTrue", R"({"k":true})", Read::Bool, true, "true", false},
    {"BoolFromNumber", R"({"k":1})", Read::Bool, false, "false", true},
    {"StringFromText", R"({"k":"Skeleton/Root"})", Read::String, true, "Skeleton/Root", false},
    {"StringFromNull", R"({"k":null})", Read::String, false, "default", true},
    {"VectorFromThreeNumbers", R"({"k":[1,2.5,-3]})", Read::Vector, true, "1.000000,2.500000,-3.000000", false},
    {"VectorOfTwoNumbers", R"({"k":[1,2]})", Read::Vector, false, "-7.000000,-7.000000,-7.000000", true},
    {"VectorWithAText", R"({"k":[1,2,"3"]})", Read::Vector, false, "-7.000000,-7.000000,-7.000000", true},
    {"VectorFromANumber", R"({"k":1})", Read::Vector, false, "-7.000000,-7.000000,-7.000000", true},
};

class PrefabFieldRead : public ::testing::TestWithParam<FieldRead> {};

TEST_P(PrefabFieldRead, ReadsTheTypeOrLogsAndKeepsTheDefault) {
  const FieldRead& row = GetParam();
  test::TestEngine te;
  Node* root = te.engine().CreateNode("root");
  // The object is held by value; a reference into the parse result would dangle once this
  // statement ends.
  const boost::json::object fields = boost::json::parse(row.fields).as_object();
  const std::map<std::string, std::shared_ptr<const engine::Asset>> resources;
  const PrefabFields f(*root, *root, fields, resources);
  test::LogCapture log;
  bool found = false;
  EXPECT_EQ(ReadField(f, row.read, found), row.value);
  EXPECT_EQ(found, row.found);
  // Compares both ways, so a row fails on a missing log line and also on an unexpected one.
  EXPECT_EQ(log.Contains("Prefab field \"k\" on \"root\" is not"), row.logged);
}

INSTANTIATE_TEST_SUITE_P(Fields, PrefabFieldRead, ::testing::ValuesIn(kFieldReads), test::RowName());

}  // namespace
