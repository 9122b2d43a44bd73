/*
 * Reads the plan file into memory and stops at the first fault. Each bundle entry is checked and
 * copied in turn; the dependency names are looked up and walked only afterwards, because a bundle
 * may depend on one listed later. The source paths are passed on as texts and not opened here.
 */
#include "BuildPlan.h"

#include <boost/json.hpp>
#include <functional>
#include <map>
#include <set>

#include "BuildError.h"
#include "SourceFile.h"

namespace bundle {

namespace json = boost::json;

namespace {

// Bundle names become file names in the output folder, so a name must not lead out of it:
// "bg.prefab" passes, ".." and "a/b" do not.
bool PlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

// An absent key gives an empty list, so a bundle names just the kinds of source it has. The order
// of the texts is kept.
std::vector<std::string> Texts(const json::object& o, const char* key, const std::string& where) {
  std::vector<std::string> out;
  const json::value* v = o.if_contains(key);
  if (!v) return out;
  if (!v->is_array()) throw BuildError(where + ": \"" + key + "\" is not an array of texts");
  for (const json::value& item : v->get_array()) {
    if (!item.is_string() || item.get_string().empty()) throw BuildError(where + ": \"" + key + "\" holds a non-text");
    out.emplace_back(item.get_string());
  }
  return out;
}

}  // namespace

BuildPlan BuildPlan::Read(const std::string& path) {
  const json::object root = SourceFile::ReadObject(path);
  BuildPlan plan;
  const json::value* manifest = root.if_contains("manifest");
  if (!manifest || !manifest->is_string() || !PlainFileName(std::string(manifest->get_string()))) {
    throw BuildError(path + ": \"manifest\" is not a file name");
  }
  plan.manifestName = std::string(manifest->get_string());
  const json::value* bundles = root.if_contains("bundles");
  if (!bundles || !bundles->is_array()) throw BuildError(path + ": \"bundles\" is not an array");
  // Starts with the manifest's name because all bundles go to one folder, where equal names would
  // overwrite each other.
  std::set<std::string> names{plan.manifestName};
  static const std::set<std::string> kKeys{"name", "dependencies", "pictures", "models", "prefabs", "speech", "fonts",
                                                 "animations", "stateMachines"};
  for (const json::value& item : bundles->get_array()) {
    if (!item.is_object()) throw BuildError(path + ": a bundle is not an object");
    const json::object& b = item.get_object();
    BundlePlan bundle;
    const json::value* name = b.if_contains("name");
    if (!name || !name->is_string() || !PlainFileName(std::string(name->get_string()))) {
      throw BuildError(path + ": a bundle has no \"name\" that is a plain file name");
    }
    bundle.name = std::string(name->get_string());
    const std::string where = path + ": bundle \"" + bundle.name + "\"";
    if (!names.insert(bundle.name).second) throw BuildError(where + " is listed twice (or is the manifest's name)");
    for (const auto& member : b) {
      // Without this a misspelt key would silently drop its sources. A new source kind needs an
      // entry in kKeys as well as its own Texts call below.
      if (!kKeys.count(std::string(member.key()))) {
        throw BuildError(where + " has an unknown member \"" + std::string(member.key()) + "\"");
      }
    }
    bundle.dependencies = Texts(b, "dependencies", where);
    bundle.pictures = Texts(b, "pictures", where);
    bundle.models = Texts(b, "models", where);
    bundle.prefabs = Texts(b, "prefabs", where);
    bundle.speech = Texts(b, "speech", where);
    bundle.fonts = Texts(b, "fonts", where);
    bundle.animations = Texts(b, "animations", where);
    bundle.stateMachines = Texts(b, "stateMachines", where);
    plan.bundles.push_back(std::move(bundle));
  }

  std::map<std::string, const BundlePlan*> byName;
  // The pointers stay valid because plan.bundles does not grow after this point.
  for (const auto& b : plan.bundles) byName[b.name] = &b;
  for (const auto& b : plan.bundles) {
    for (const auto& d : b.dependencies) {
      // This runs for every dependency before the walk, so at() in the walk finds each name.
      if (!byName.count(d)) throw BuildError(path + ": bundle \"" + b.name + "\" depends on \"" + d + "\", which is not listed");
      if (d == b.name) throw BuildError(path + ": bundle \"" + b.name + "\" depends on itself");
    }
  }
  // A cycle would make every bundle in it wait for the others at load.
  std::map<std::string, int> state;  // 1: on the current walk, 2: done
  // Depth-first walk; an unseen name starts at 0. If A depends on B and B on A, the walk marks
  // both 1, meets A again at 1 and throws. A bundle shared by two others is at 2 on the second
  // arrival, which is no cycle.
  std::function<void(const std::string&)> visit = [&](const std::string& name) {
    if (state[name] == 2) return;
    if (state[name] == 1) throw BuildError(path + ": the dependencies of \"" + name + "\" form a cycle");
    state[name] = 1;
    for (const auto& d : byName.at(name)->dependencies) visit(d);
    state[name] = 2;
  };
  for (const auto& b : plan.bundles) visit(b.name);
  return plan;
}

}  // namespace bundle
