// The dependency lists of a build's bundles, read from the manifest bundle (a bundle whose one
// resource of kind Manifest is JSON: {"bundles":{"<name>":{"dependencies":["<name>", ...]}}}).
// Any thread.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/Asset.h"

namespace engine {

class BundleManifest : public Asset {
 public:
  AssetKind kind() const override { return AssetKind::Manifest; }
  // nullptr with a log line when the text is not a manifest.
  static std::shared_ptr<const BundleManifest> Parse(std::string_view json, std::string name);
  std::string ToJson() const;

  // Every dependency of `bundle`, direct and indirect, in the manifest's order (a depth-first walk
  // of the lists, each name once, `bundle` itself left out; a cycle ends at a name already seen).
  std::vector<std::string> GetAllDependencies(const std::string& bundle) const;
  const std::map<std::string, std::vector<std::string>>& bundles() const { return bundles_; }
  void SetDependencies(const std::string& bundle, std::vector<std::string> dependencies);

  BundleManifest() = default;

 private:
  std::map<std::string, std::vector<std::string>> bundles_;
};

}  // namespace engine
