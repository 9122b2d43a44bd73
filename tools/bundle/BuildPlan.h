// What the asset build makes: assets/bundles.json lists the manifest bundle's name and every
// bundle, in order, with its dependencies and its sources (paths relative to the assets folder):
//   {"manifest": "Android",
//    "bundles": [{"name": "bg.prefab", "dependencies": ["uicommon"],
//                 "pictures": ["pictures/bg.json"], "models": ["avatar/x.gltf"],
//                 "prefabs": ["background/bg.json"], "speech": ["voice/common.json"],
//                 "fonts": ["fonts/x.json"], "animations": ["avatar/x.gltf"],
//                 "stateMachines": ["animation/x.json"]}, ...]}
// "models" give a prefab and its meshes; "animations" give only the animation clips of a glTF.
// Throws BuildError for a plan that names a bundle twice, depends on a bundle it does not list,
// has a dependency cycle, or has a name that is not a plain file name.
#pragma once

#include <string>
#include <vector>

namespace bundle {

struct BundlePlan {
  std::string name;
  std::vector<std::string> dependencies;
  std::vector<std::string> pictures;
  std::vector<std::string> models;
  std::vector<std::string> prefabs;
  std::vector<std::string> speech;
  std::vector<std::string> fonts;
  std::vector<std::string> animations;
  std::vector<std::string> stateMachines;
};

struct BuildPlan {
  std::string manifestName;
  std::vector<BundlePlan> bundles;

  static BuildPlan Read(const std::string& path);
};

}  // namespace bundle
