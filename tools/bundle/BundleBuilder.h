// Builds every bundle of the asset plan (assets/bundles.json) in memory, then the manifest bundle
// with each bundle's dependency list. Inside a bundle, resources go in this order: pictures,
// models (their prefab, then their meshes), hand-written prefabs, voice clips, fonts, the
// animation clips of glTF files, state machines (named after their file, as compact JSON); so the
// same sources always give the same bytes. Checks that no bundle holds two resources of one kind and
// name, and that every resource a prefab names is in the prefab's own bundle. Voice clips are
// spoken by espeak-ng and stored as mono 16 kHz clips. Throws BuildError.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bundle {

struct BundlePlan;

struct BuiltBundle {
  std::string name;
  std::vector<uint8_t> bytes;
};

class BundleBuilder {
 public:
  static constexpr int kClipRate = 16000;
  // The one resource of the manifest bundle.
  static constexpr const char* kManifestResource = "AssetBundleManifest";

  explicit BundleBuilder(std::string assetsDir);

  // The bundles in the plan's order, the manifest bundle last.
  std::vector<BuiltBundle> Build();
  // Writes each bundle to folder/<name> through a temporary file renamed into place, so a reader
  // never sees half a bundle.
  static void Write(const std::string& folder, const std::vector<BuiltBundle>& bundles);
  // Removes the files of `folder` that are none of `bundles` (bundles a former plan had), so the
  // folder holds exactly this build. Returns their names.
  static std::vector<std::string> Prune(const std::string& folder, const std::vector<BuiltBundle>& bundles);

 private:
  BuiltBundle BuildOne(const BundlePlan& plan);

  std::string assetsDir_;
};

}  // namespace bundle
