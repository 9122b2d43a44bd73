/*
 * Reads dependency lists from JSON into a map, writes them back, and flattens them into one list
 * for a given bundle. Parse hands out a manifest only once every entry has been read; one bad
 * entry refuses the whole text. The lists may name bundles that have no entry of their own, and
 * the walk copes with that.
 */
#include "platform/assets/BundleManifest.h"

#include <boost/json.hpp>
#include <set>

#include "platform/Log.h"

namespace engine {

namespace json = boost::json;

namespace {

std::shared_ptr<const BundleManifest> Refuse(const std::string& name, const std::string& why) {
  Log::Error("Manifest \"" + name + "\" refused: " + why);
  return nullptr;
}

}  // namespace

std::shared_ptr<const BundleManifest> BundleManifest::Parse(std::string_view text, std::string name) {
  json::parse_options options;
  // The expected shape nests four levels (top, bundles, one bundle, its list), so 8 leaves room
  // for more, and deeper text fails as a parse error.
  options.max_depth = 8;
  boost::system::error_code ec;
  const json::value doc = json::parse(text, ec, {}, options);
  if (ec) return Refuse(name, "not JSON (" + ec.message() + ")");
  const json::object* top = doc.if_object();
  const json::value* bundles = top ? top->if_contains("bundles") : nullptr;
  if (!bundles || !bundles->is_object()) return Refuse(name, "no \"bundles\" object");
  auto manifest = std::make_shared<BundleManifest>();
  manifest->SetAssetName(name);
  for (const auto& [bundle, entry] : bundles->get_object()) {
    const std::string bundleName(bundle);
    if (!entry.is_object()) return Refuse(name, "bundle \"" + bundleName + "\" is not an object");
    std::vector<std::string> dependencies;
    // The list may be absent; the bundle is then entered with no dependencies.
    if (const json::value* list = entry.get_object().if_contains("dependencies")) {
      if (!list->is_array()) return Refuse(name, "dependencies of \"" + bundleName + "\" are not a list");
      for (const json::value& d : list->get_array()) {
        if (!d.is_string()) return Refuse(name, "a dependency of \"" + bundleName + "\" is not a name");
        dependencies.emplace_back(d.get_string());
      }
    }
    manifest->bundles_[bundleName] = std::move(dependencies);
  }
  return manifest;
}

std::string BundleManifest::ToJson() const {
  json::object bundles;
  for (const auto& [bundle, dependencies] : bundles_) {
    json::array list;
    for (const std::string& d : dependencies) list.emplace_back(d);
    bundles[bundle] = json::object{{"dependencies", std::move(list)}};
  }
  return json::serialize(json::object{{"bundles", std::move(bundles)}});
}

void BundleManifest::SetDependencies(const std::string& bundle, std::vector<std::string> dependencies) {
  bundles_[bundle] = std::move(dependencies);
}

std::vector<std::string> BundleManifest::GetAllDependencies(const std::string& bundle) const {
  // Depth-first and in list order: a dependency comes out when it is first reached, then its own
  // dependencies. The walk keeps its own stack, so a long chain does not deepen the call stack.
  std::vector<std::string> out;
  // Starting with `bundle` itself keeps it out of the result when a cycle leads back to it.
  std::set<std::string> seen{bundle};
  struct Step {
    // Points into bundles_, which this const method does not change, so it holds for the whole
    // walk.
    const std::vector<std::string>* list;
    size_t next;
  };
  std::vector<Step> stack;
  const auto enter = [&](const std::string& name) {
    auto it = bundles_.find(name);
    // A name without an entry is still listed by the caller below, but has nothing to descend
    // into.
    if (it != bundles_.end()) stack.push_back({&it->second, 0});
  };
  enter(bundle);
  while (!stack.empty()) {
    Step& top = stack.back();
    if (top.next == top.list->size()) {
      stack.pop_back();
      continue;
    }
    // The index moves on before enter() runs, because its push_back may reallocate the stack and
    // leave `top` dangling. `name` refers to a string in bundles_, so it stays good.
    const std::string& name = (*top.list)[top.next++];
    // With A:[B,C], B:[D], C:[D], D:[A], the walk from A gives B, D, C: A and the second D are
    // skipped here.
    if (!seen.insert(name).second) continue;
    out.push_back(name);
    enter(name);
  }
  return out;
}

}  // namespace engine
