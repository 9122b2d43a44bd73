/*
 * Checks a hand-written prefab tree and lists the resources it names. Checker walks the tree depth
 * first, building each node's path as it goes, and throws at the first fault. Collect walks it the
 * same way but takes the shape for granted, so a tree should pass Check before it goes to
 * References, which does not check it itself.
 */
#include "PrefabSource.h"

#include <boost/json.hpp>
#include <set>

#include "BuildError.h"
#include "SourceFile.h"
#include "platform/assets/Prefab.h"

namespace bundle {

namespace json = boost::json;

namespace {

// Holds the node count for one whole tree, so each check needs a new object.
class Checker {
 public:
  explicit Checker(std::string label) : label_(std::move(label)) {}

  // The path passed in is the parent's, empty for the root; faults found before the node's own
  // name is known are reported there.
  void Node(const json::value& value, const std::string& path, int depth) {
    // Tested before anything else, so the recursion stops at the limit however deep the input
    // goes.
    if (depth > engine::Prefab::kMaxDepth) Fail(path, "nests deeper than " + std::to_string(engine::Prefab::kMaxDepth));
    // Counts nodes across the whole tree, this one included; exactly kMaxNodes still passes.
    if (++nodes_ > engine::Prefab::kMaxNodes) Fail(path, "has too many nodes");
    const json::object* node = value.if_object();
    if (!node) Fail(path, "is not an object");
    const json::value* name = node->if_contains("name");
    if (!name || !name->is_string() || name->get_string().empty()) Fail(path, "has no \"name\" text");
    const std::string n(name->get_string());
    if (n.find('/') != std::string::npos) Fail(path, "has a '/' in its name");
    // A root "Menu" with a child "Title" gives "Menu" and then "Menu/Title"; a slash inside a name
    // would make such paths ambiguous.
    const std::string here = depth == 0 ? n : path + "/" + n;
    if (const json::value* active = node->if_contains("active"); active && !active->is_bool()) {
      Fail(here, "has an \"active\" that is not true or false");
    }
    Numbers(*node, "position", 3, here);
    Numbers(*node, "rotation", 4, here);
    Numbers(*node, "scale", 3, here);
    if (const json::value* components = node->if_contains("components")) {
      if (!components->is_array()) Fail(here, "has \"components\" that are not an array");
      for (const json::value& c : components->get_array()) Component(c, here);
    }
    if (const json::value* children = node->if_contains("children")) {
      if (!children->is_array()) Fail(here, "has \"children\" that are not an array");
      // One set per parent: the same name may appear again elsewhere in the tree, just not among
      // siblings.
      std::set<std::string> names;
      for (const json::value& child : children->get_array()) {
        const json::object* o = child.if_object();
        const json::value* childName = o ? o->if_contains("name") : nullptr;
        // A child without a usable name is passed over here and refused by the Node call below.
        if (childName && childName->is_string() && !names.insert(std::string(childName->get_string())).second) {
          Fail(here, "has two children named \"" + std::string(childName->get_string()) + "\"");
        }
        Node(child, here, depth + 1);
      }
    }
  }

 private:
  [[noreturn]] void Fail(const std::string& path, const std::string& fault) const {
    throw BuildError(label_ + ": node \"" + path + "\" " + fault);
  }

  // A missing key is accepted; only a value that is present must have the right count and kind.
  // The size of the numbers is not looked at.
  void Numbers(const json::object& node, const char* key, size_t count, const std::string& here) const {
    const json::value* v = node.if_contains(key);
    if (!v) return;
    const json::array* a = v->if_array();
    bool ok = a && a->size() == count;
    if (ok) {
      for (const json::value& item : *a) ok = ok && item.is_number();
    }
    if (!ok) Fail(here, std::string("has a \"") + key + "\" that is not " + std::to_string(count) + " numbers");
  }

  // Checks the outer shape only: what the fields hold, and whether the type or a resource exists,
  // is not examined.
  void Component(const json::value& value, const std::string& here) const {
    const json::object* c = value.if_object();
    if (!c || !c->contains("type") || !c->at("type").is_string()) Fail(here, "has a component without a \"type\" text");
    const std::string type(c->at("type").get_string());
    if (c->contains("fields") && !c->at("fields").is_object()) Fail(here, "has " + type + " fields that are not an object");
    if (const json::value* resources = c->if_contains("resources")) {
      if (!resources->is_object()) Fail(here, "has " + type + " resources that are not an object");
      for (const auto& r : resources->get_object()) {
        const json::object* ref = r.value().if_object();
        // The order matters: each test guards the one after it, so at() is reached only for a key
        // that is there.
        if (!ref || !ref->contains("kind") || !ref->at("kind").is_string() || !ref->contains("name") ||
            !ref->at("name").is_string()) {
          Fail(here, "has a " + type + " resource \"" + std::string(r.key()) + "\" without a \"kind\" and a \"name\"");
        }
      }
    }
  }

  std::string label_;
  size_t nodes_ = 0;
};

// Appends a node's own references before those of its children. A resource named twice is listed
// twice, each entry with its own place.
void Collect(const json::object& node, const std::string& path, std::vector<ResourceRef>& out) {
  // at() and the get calls here have no fault message with a node path; Checker has already
  // established these keys and kinds.
  const std::string name(node.at("name").get_string());
  const std::string here = path.empty() ? name : path + "/" + name;
  if (const json::value* components = node.if_contains("components")) {
    for (const json::value& c : components->get_array()) {
      const json::object& component = c.get_object();
      const json::value* resources = component.if_contains("resources");
      if (!resources) continue;
      for (const auto& r : resources->get_object()) {
        const json::object& ref = r.value().get_object();
        out.push_back({std::string(ref.at("kind").get_string()), std::string(ref.at("name").get_string()),
                       "node \"" + here + "\" component " + std::string(component.at("type").get_string())});
      }
    }
  }
  if (const json::value* children = node.if_contains("children")) {
    for (const json::value& child : children->get_array()) Collect(child.get_object(), here, out);
  }
}

}  // namespace

// The empty path and depth 0 mark the root, whose path is then its name alone.
void PrefabSource::Check(const json::object& root, const std::string& label) { Checker(label).Node(root, "", 0); }

json::object PrefabSource::Read(const std::string& path) {
  json::object root = SourceFile::ReadObject(path);
  // The file path serves as the label, so a fault names both the file and the node.
  Check(root, path);
  return root;
}

std::vector<ResourceRef> PrefabSource::References(const json::object& root) {
  std::vector<ResourceRef> out;
  Collect(root, "", out);
  return out;
}

}  // namespace bundle
