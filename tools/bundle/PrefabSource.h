// A prefab written by hand as JSON (screens, the background): the node tree in the prefab's own
// form, checked before it goes into a bundle: every node has a name without '/', sibling names
// differ (paths stay unambiguous), transforms are arrays of numbers, components have a type,
// fields are objects and resources name a kind and a name. Throws BuildError naming the file and
// the node.
#pragma once

#include <boost/json/object.hpp>
#include <string>
#include <utility>
#include <vector>

namespace bundle {

struct ResourceRef {
  std::string kind;  // "mesh", "picture", ...
  std::string name;
  std::string where;  // the node path and component, for messages
};

class PrefabSource {
 public:
  static boost::json::object Read(const std::string& path);
  static void Check(const boost::json::object& root, const std::string& label);
  // Every resource the components of the tree name.
  static std::vector<ResourceRef> References(const boost::json::object& root);
};

}  // namespace bundle
