// The bundle manager: opens bundle files of the streaming-assets folder with their dependencies
// (from the manifest bundle "Android"), keeps each open bundle in a cache by name, runs the frame
// task that loads one resource, and releases bundles. Created on first use and kept for the run.
// Main thread only.
//
// A name is opened only when it is one plain file name of the folder (no separator, not "." or
// ".."), so a manifest entry cannot reach outside it. A file that cannot be opened leaves an empty
// entry in the cache, which later requests get as it is. Without a configured folder every bundle
// is empty.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/Singleton.h"
#include "platform/Task.h"
#include "platform/assets/Asset.h"

namespace engine {
class AssetBundle;
class AudioClip;
class BundleManifest;
class FontAsset;
class Prefab;
}  // namespace engine

namespace Tool::Util {

// The kind a bundle stores a resource type under, for the typed loads.
template <class T>
struct ResourceKind;
template <>
struct ResourceKind<engine::Prefab> {
  static constexpr engine::AssetKind value = engine::AssetKind::Prefab;
};
template <>
struct ResourceKind<engine::AudioClip> {
  static constexpr engine::AssetKind value = engine::AssetKind::AudioClip;
};
template <>
struct ResourceKind<engine::FontAsset> {
  static constexpr engine::AssetKind value = engine::AssetKind::Font;
};

class ABManager : public Singleton<ABManager> {
 public:
  using Bundle = std::shared_ptr<engine::AssetBundle>;
  // (resource, bundle name, resource name); the resource is empty when nothing was loaded.
  using FinishLoadObjectHandler =
      std::function<void(std::shared_ptr<const engine::Asset> obj, const std::string& abName, const std::string& resName)>;
  // Opens one bundle file by its path; nullptr when it cannot. Tests put their own in front of
  // AssetBundle::Open to see which files are opened, and in which order.
  using Opener = std::function<Bundle(const std::string& path)>;

  const std::string& mainABName() const;
  const std::map<std::string, Bundle>& AbCache() const { return abCache; }

  // The open bundle of that name, opening its dependencies first (each once) and then the bundle
  // itself, unless they are cached. Empty when its file cannot be opened.
  Bundle LoadABPackage(const std::string& abName);

  // Frame task: loads `resName` of type T from `ab` and then calls the handler once with it. An
  // empty bundle ends the task without a call. The task holds the bundle and its load, so a
  // release of the bundle meanwhile does not cut the load short.
  template <class T>
  static engine::Task LoadRes(Bundle ab, std::string abName, std::string resName,
                              FinishLoadObjectHandler finishLoadObjectHandler) {
    return LoadRes(std::move(ab), std::move(abName), std::move(resName), ResourceKind<T>::value,
                   std::move(finishLoadObjectHandler));
  }
  static engine::Task LoadRes(Bundle ab, std::string abName, std::string resName, engine::AssetKind kind,
                              FinishLoadObjectHandler finishLoadObjectHandler);

  // Releases one cached bundle (objects made from it stay) and logs its name followed by the
  // number of bundles still cached. A name not cached: nothing.
  void UnLoad(const std::string& abName);
  // Releases every bundle and forgets the manifest; the next request opens them again.
  void UnLoadAll();

  void SetOpener(Opener opener);
  // One file name directly inside the folder.
  static bool IsPlainFileName(std::string_view name);

 private:
  friend class Singleton<ABManager>;
  ABManager();

  // Opens base path + name, or gives nullptr with a log line for a name that is not plain.
  Bundle OpenFile(const std::string& name);
  void OpenMainManifest();

  std::map<std::string, Bundle> abCache;
  Bundle mainAB;
  std::shared_ptr<const engine::BundleManifest> mainManifest;
  std::string basePath;
  // The manifest was looked for since the last UnLoadAll (found or not), so a missing one is
  // reported once.
  bool manifestTried_ = false;
  Opener opener_;
};

}  // namespace Tool::Util
