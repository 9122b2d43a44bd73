#include "platform/assets/Prefab.h"

#include <algorithm>
#include <boost/json.hpp>
#include <cmath>

#include "platform/Engine.h"
#include "platform/Handle.h"
#include "platform/Log.h"
#include "platform/Node.h"
#include "platform/assets/ComponentRegistry.h"

namespace engine {

namespace json = boost::json;

namespace {

// A node nests two JSON levels below its parent ("children", then the node), and a component's
// fields a few more below its node; this leaves room for both and refuses deeper text while
// parsing, before the tree walk.
constexpr int kMaxJsonDepth = 2 * Prefab::kMaxDepth + 32;

bool KindOfWord(std::string_view word, AssetKind& kind) {
  static constexpr std::pair<std::string_view, AssetKind> kWords[] = {
      {"mesh", AssetKind::Mesh}, {"audio", AssetKind::AudioClip}, {"picture", AssetKind::Picture},
      {"font", AssetKind::Font}, {"animation", AssetKind::AnimationClip}, {"text", AssetKind::Text},
      {"statemachine", AssetKind::StateMachine},
  };
  for (const auto& [w, k] : kWords) {
    if (w == word) {
      kind = k;
      return true;
    }
  }
  return false;
}

// Reads the node tree out of the JSON document, checking every member's type; the first fault
// ends the walk with `error` set.
class PrefabReader {
 public:
  PrefabReader(std::string_view prefab, const Prefab::ResourceLookup& lookup) : prefab_(prefab), lookup_(lookup) {}

  std::string error;

  bool ReadNode(const json::value& value, Prefab::NodeDesc& out, int depth) {
    if (depth > Prefab::kMaxDepth) return Fail("nodes nested deeper than " + std::to_string(Prefab::kMaxDepth));
    if (++nodes_ > Prefab::kMaxNodes) return Fail("more than " + std::to_string(Prefab::kMaxNodes) + " nodes");
    const json::object* node = value.if_object();
    if (!node) return Fail("a node is not an object");
    const json::value* name = node->if_contains("name");
    if (!name || !name->is_string()) return Fail("a node without a \"name\" text");
    out.name = std::string(name->get_string());
    if (const json::value* active = node->if_contains("active")) {
      if (!active->is_bool()) return Fail(Where(out) + "\"active\" is not true or false");
      out.active = active->get_bool();
    }
    if (!ReadFloats(*node, "position", out, {&out.position.x, &out.position.y, &out.position.z}) ||
        !ReadFloats(*node, "rotation", out, {&out.rotation.x, &out.rotation.y, &out.rotation.z, &out.rotation.w}) ||
        !ReadFloats(*node, "scale", out, {&out.scale.x, &out.scale.y, &out.scale.z})) {
      return false;
    }
    if (const json::value* components = node->if_contains("components")) {
      if (!components->is_array()) return Fail(Where(out) + "\"components\" is not a list");
      out.components.reserve(components->get_array().size());
      for (const json::value& c : components->get_array()) {
        out.components.emplace_back();
        if (!ReadComponent(c, out, out.components.back())) return false;
      }
    }
    if (const json::value* children = node->if_contains("children")) {
      if (!children->is_array()) return Fail(Where(out) + "\"children\" is not a list");
      // Counted before anything is made for them, so a long list of empty children costs nothing.
      if (children->get_array().size() > Prefab::kMaxNodes - nodes_) {
        return Fail("more than " + std::to_string(Prefab::kMaxNodes) + " nodes");
      }
      out.children.reserve(children->get_array().size());
      for (const json::value& c : children->get_array()) {
        out.children.emplace_back();
        if (!ReadNode(c, out.children.back(), depth + 1)) return false;
      }
    }
    return true;
  }

 private:
  bool Fail(std::string text) {
    error = std::move(text);
    return false;
  }
  static std::string Where(const Prefab::NodeDesc& node) { return "node \"" + node.name + "\": "; }

  bool ReadFloats(const json::object& node, std::string_view key, const Prefab::NodeDesc& desc,
                  std::initializer_list<float*> out) {
    const json::value* v = node.if_contains(key);
    if (!v) return true;
    const json::array* a = v->if_array();
    const std::string bad = Where(desc) + "\"" + std::string(key) + "\" is not " + std::to_string(out.size()) + " numbers";
    if (!a || a->size() != out.size()) return Fail(bad);
    size_t i = 0;
    for (float* f : out) {
      const json::value& n = (*a)[i++];
      double d;
      if (n.is_double()) {
        d = n.get_double();
      } else if (n.is_int64()) {
        d = static_cast<double>(n.get_int64());
      } else if (n.is_uint64()) {
        d = static_cast<double>(n.get_uint64());
      } else {
        return Fail(bad);
      }
      if (!std::isfinite(static_cast<float>(d))) return Fail(bad);
      *f = static_cast<float>(d);
    }
    return true;
  }

  bool ReadComponent(const json::value& value, const Prefab::NodeDesc& node, Prefab::ComponentDesc& out) {
    const json::object* component = value.if_object();
    if (!component) return Fail(Where(node) + "a component is not an object");
    const json::value* type = component->if_contains("type");
    if (!type || !type->is_string()) return Fail(Where(node) + "a component without a \"type\" text");
    out.type = std::string(type->get_string());
    if (const json::value* fields = component->if_contains("fields")) {
      if (!fields->is_object()) return Fail(Where(node) + out.type + " \"fields\" is not an object");
      out.fields = fields->get_object();
    }
    const json::value* resources = component->if_contains("resources");
    if (!resources) return true;
    if (!resources->is_object()) return Fail(Where(node) + out.type + " \"resources\" is not an object");
    for (const auto& [key, ref] : resources->get_object()) {
      const json::object* r = ref.if_object();
      const json::value* kindWord = r ? r->if_contains("kind") : nullptr;
      const json::value* name = r ? r->if_contains("name") : nullptr;
      AssetKind kind;
      if (!kindWord || !kindWord->is_string() || !KindOfWord(kindWord->get_string(), kind) || !name ||
          !name->is_string()) {
        return Fail(Where(node) + out.type + " resource \"" + std::string(key) +
                    "\" is not {\"kind\":mesh|audio|picture|font|animation|text,\"name\":...}");
      }
      std::shared_ptr<const Asset> asset = Resolve(kind, name->get_string());
      if (!asset) {
        Log::Error("Prefab \"" + std::string(prefab_) + "\": " + Where(node) + out.type + " resource \"" +
                   std::string(key) + "\" (" + AssetKindName(kind) + " \"" + std::string(name->get_string()) +
                   "\") is missing, left out");
        continue;
      }
      out.resources[std::string(key)] = std::move(asset);
    }
    return true;
  }

  // Each resource is decoded once per prefab however often it is named, so a short text that
  // names a large mesh many times costs one mesh.
  std::shared_ptr<const Asset> Resolve(AssetKind kind, std::string_view name) {
    auto key = std::pair(kind, std::string(name));
    auto it = resolved_.find(key);
    if (it != resolved_.end()) return it->second;
    std::shared_ptr<const Asset> asset = lookup_ ? lookup_(kind, name) : nullptr;
    resolved_.emplace(std::move(key), asset);
    return asset;
  }

  std::string_view prefab_;
  const Prefab::ResourceLookup& lookup_;
  size_t nodes_ = 0;
  std::map<std::pair<AssetKind, std::string>, std::shared_ptr<const Asset>> resolved_;
};

}  // namespace

std::shared_ptr<const Prefab> Prefab::Parse(std::string_view text, std::string name, const ResourceLookup& lookup) {
  json::parse_options options;
  options.max_depth = kMaxJsonDepth;
  boost::system::error_code ec;
  const json::value doc = json::parse(text, ec, {}, options);
  if (ec) {
    Log::Error("Prefab \"" + name + "\" refused: not JSON or nested too deep (" + ec.message() + ")");
    return nullptr;
  }
  PrefabReader reader(name, lookup);
  NodeDesc root;
  if (!reader.ReadNode(doc, root, 1)) {
    Log::Error("Prefab \"" + name + "\" refused: " + reader.error);
    return nullptr;
  }
  return std::make_shared<const Prefab>(std::move(name), std::move(root));
}

Node* Prefab::Instantiate(Engine& engine, Node* parent) const {
  // The root stays inactive while the tree is built, so no component wakes before every node
  // exists and every component has read its fields.
  Node* root = engine.CreateNode(root_.name, parent);
  root->SetActive(false);
  struct Built {
    const NodeDesc* desc;
    Node* node;
  };
  std::vector<Built> order;
  std::vector<Built> stack{{&root_, root}};
  while (!stack.empty()) {
    const Built b = stack.back();
    stack.pop_back();
    order.push_back(b);
    b.node->localPosition = b.desc->position;
    b.node->localRotation = b.desc->rotation;
    b.node->localScale = b.desc->scale;
    if (b.node != root) b.node->SetActive(b.desc->active);
    const size_t first = stack.size();
    for (const NodeDesc& child : b.desc->children) stack.push_back({&child, engine.CreateNode(child.name, b.node)});
    std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
  }
  // Every component is added before any reads its fields, so a field may name a component on a
  // node that comes later in the tree.
  struct Added {
    Component* component;
    const ComponentRegistry::Codec* codec;
    const ComponentDesc* desc;
    Node* node;
  };
  std::vector<Added> added;
  for (const Built& b : order) {
    for (const ComponentDesc& c : b.desc->components) {
      const ComponentRegistry::Codec* codec = ComponentRegistry::Find(c.type);
      if (!codec || !codec->add) {
        Log::Error("Prefab \"" + name() + "\": unknown component type \"" + c.type + "\" on node \"" +
                   b.desc->name + "\", left out");
        continue;
      }
      if (Component* component = codec->add(*b.node)) added.push_back({component, codec, &c, b.node});
    }
  }
  for (const Added& a : added) {
    if (a.codec->read) a.codec->read(*a.component, PrefabFields(*root, *a.node, a.desc->fields, a.desc->resources));
  }
  Handle<Node> alive(root);
  root->SetActive(root_.active);
  return alive.get();
}

}  // namespace engine
