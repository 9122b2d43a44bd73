/*
 * Opens, caches and releases asset bundles by name, and loads single resources from them in a
 * frame task. A request first makes sure the manifest has been looked for, then opens the
 * dependencies it lists, then the bundle itself. Results go into abCache even when empty, and stay
 * until UnLoad or UnLoadAll. The manifest bundle is held separately in mainAB.
 */
#include "assets/ABManager.h"

#include <filesystem>
#include <set>

#include "platform/Log.h"
#include "platform/RuntimeSettings.h"
#include "platform/assets/AssetBundle.h"
#include "platform/assets/AssetLoad.h"
#include "platform/assets/BundleManifest.h"

using engine::Log;

namespace Tool::Util {

ABManager::ABManager() : opener_([](const std::string& path) { return engine::AssetBundle::Open(path); }) {
  const auto& folder = engine::RuntimeSettings::Get().streamingAssetsDir;
  if (folder && !folder->empty()) {
    basePath = *folder;
  } else {
    Log::Error("streaming assets folder is not set: every asset bundle reads as empty");
  }
}

const std::string& ABManager::mainABName() const {
  static const std::string name = "Android";
  return name;
}

void ABManager::SetOpener(Opener opener) { opener_ = std::move(opener); }

bool ABManager::IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The explicit length 3 keeps the NUL character in the search set; a plain literal would end
  // before it. "bg.prefab" passes, "../bg.prefab" fails on the slash.
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

ABManager::Bundle ABManager::OpenFile(const std::string& name) {
  if (!IsPlainFileName(name)) {
    Log::Error("asset bundle name is not a file name of the bundle folder: " + name);
    return nullptr;
  }
  // No log line here, since the constructor has already reported the missing folder.
  if (basePath.empty()) return nullptr;
  return opener_((std::filesystem::path(basePath) / name).string());
}

void ABManager::OpenMainManifest() {
  if (manifestTried_ || basePath.empty()) return;
  // Set before the attempt, so a failed open is not repeated on each request.
  manifestTried_ = true;
  mainAB = OpenFile(mainABName());
  if (!mainAB) {
    Log::Error("asset bundle manifest " + mainABName() + " cannot be opened: bundles open without dependencies");
    return;
  }
  for (const auto& entry : mainAB->entries()) {
    if (entry.kind != engine::AssetKind::Manifest) continue;
    // Loaded synchronously, because the dependency list is needed before the requested bundle can
    // be opened. The first entry that really is a manifest wins.
    mainManifest = std::dynamic_pointer_cast<const engine::BundleManifest>(
        mainAB->LoadNow(entry.name, engine::AssetKind::Manifest));
    if (mainManifest) return;
  }
  Log::Error("asset bundle " + mainABName() + " holds no readable manifest: bundles open without dependencies");
}

ABManager::Bundle ABManager::LoadABPackage(const std::string& abName) {
  if (!IsPlainFileName(abName)) {
    Log::Error("asset bundle name is not a file name of the bundle folder: " + abName);
    return nullptr;
  }
  OpenMainManifest();
  if (mainManifest) {
    // The manifest's walk sees each name once; the set keeps a list that names a bundle twice, or
    // the bundle itself, from opening anything a second time.
    std::set<std::string> seen{abName};
    for (const std::string& dependency : mainManifest->GetAllDependencies(abName)) {
      if (!seen.insert(dependency).second) continue;
      if (!IsPlainFileName(dependency)) {
        Log::Error("asset bundle " + abName + " names a dependency outside the bundle folder: " + dependency);
        continue;
      }
      // A file that failed to open is cached as null too, so it is not tried again while that
      // entry stays.
      if (!abCache.contains(dependency)) abCache[dependency] = OpenFile(dependency);
    }
  }
  // Checked only after the dependencies, so a dependency released in the meantime is reopened even
  // when the bundle itself is still cached.
  if (auto cached = abCache.find(abName); cached != abCache.end()) return cached->second;
  Bundle bundle = OpenFile(abName);
  abCache[abName] = bundle;
  return bundle;
}

// The parameters are taken by value because the coroutine has to own them across the wait;
// references to the caller's strings could dangle.
engine::Task ABManager::LoadRes(Bundle ab, std::string abName, std::string resName, engine::AssetKind kind,
                                FinishLoadObjectHandler finishLoadObjectHandler) {
  if (!ab) co_return;
  // Plain statements only around the wait: no temporaries or conditional expressions that live
  // across the suspension.
  std::shared_ptr<engine::AssetLoad> load = ab->LoadAsync(resName, kind);
  if (!load) co_return;
  std::function<bool()> done = [load] { return load->done(); };
  co_await engine::WaitUntil(done);
  // May be null when the resource was not loaded; the handler is called all the same and has to
  // check.
  std::shared_ptr<const engine::Asset> asset = load->asset();
  if (finishLoadObjectHandler) finishLoadObjectHandler(asset, abName, resName);
}

// Releases just the named bundle; its dependencies keep their own cache entries. With three
// bundles left, releasing "bg.prefab" logs "bg.prefab3".
void ABManager::UnLoad(const std::string& abName) {
  auto found = abCache.find(abName);
  if (found == abCache.end()) return;
  if (found->second) found->second->Unload();
  abCache.erase(found);
  Log::Info(abName + std::to_string(abCache.size()));
}

void ABManager::UnLoadAll() {
  for (auto& [name, bundle] : abCache) {
    if (bundle) bundle->Unload();
  }
  abCache.clear();
  if (mainAB) mainAB->Unload();
  mainAB.reset();
  mainManifest.reset();
  // Lets the next request look for the manifest again.
  manifestTried_ = false;
}

}  // namespace Tool::Util
