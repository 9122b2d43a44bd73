// The asset bundle loader of the scene: the start-up loads (background and start-up screens at
// creation, the avatar body at start), one load operation per kind of asset for the parts that ask,
// and the one dispatcher every loaded resource goes through, which decides what is built from it,
// where it goes and when its bundle is released. Main thread only.
//
// Start-up ends when the first outfit is built: the host is then told that loading finished. When
// the first outfit cannot be built (no bundle, no resource, a build that fails) that is logged and
// start-up ends all the same, on the next frame, so a held-back token is still applied.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "foundation/ComponentSingleton.h"
#include "platform/Handle.h"
#include "platform/Node.h"
#include "platform/Task.h"
#include "platform/assets/Asset.h"

class ABLoadMgr : public Tool::Util::ComponentSingleton<ABLoadMgr> {
 public:
  // The screen container (a scene setting): every loaded screen is attached under it.
  engine::Handle<engine::Node> UIForms;
  // The common clip to play as soon as it has loaded; "" when none waits.
  std::string tempresName;
  // The common clips were requested; never cleared, so they are requested once per run.
  bool isloadCommonSounds = false;

  void InitBgAsset();
  void InitUIAsset();
  void InitVessaBodyAsset();
  // Loads an outfit by its name; a name without a bundle requests nothing.
  void LoadVessaClothAsset(const std::string& resName);
  // Loads the six common clips once and has `resName` played when it arrives.
  void LoadABCommonSounds(const std::string& resName);
  // One first-run speech clip, played when it arrives; its bundle stays open for the chat panel.
  void LoadABFirstGuideSounds(const std::string& resName);
  void LoadDressUpUIForms();
  void LoadLanguageStyleSounds();
  void InitFontAsset();

  void OnABLoadSuccessAction(std::shared_ptr<const engine::Asset> obj, const std::string& abName,
                             const std::string& resName);

  // The bundle of an outfit, or "" for a name that is not one of the three outfits.
  static std::string ClothABName(std::string_view resName);

  void Awake() override;
  void Start() override;

 private:
  // After every outfit build: the end of start-up, the no-speech timer, and the profile's outfit
  // (only for the outfit asked for last).
  void LoadClothAssetNext(const std::string& resName);
  // Opens the bundle now and loads the resource in a frame task on this component; false when the
  // bundle is empty (the task then ends at once, with no handler call).
  template <class T>
  bool LoadResourceAsync(const std::string& abName, const std::string& resName);
  void OnScreen(const std::shared_ptr<const engine::Asset>& obj, const std::string& abName, const std::string& resName);
  void OnSceneObject(const std::shared_ptr<const engine::Asset>& obj, const std::string& abName,
                     const std::string& resName);
  void OnCloth(const std::shared_ptr<const engine::Asset>& obj, const std::string& abName, const std::string& resName);
  void OnAudio(const std::shared_ptr<const engine::Asset>& obj, const std::string& abName, const std::string& resName);
  void OnFont(const std::shared_ptr<const engine::Asset>& obj, const std::string& abName);
  // An outfit that was asked for and not built; the first one still ends start-up.
  void OnClothNotBuilt(const std::string& resName, const std::string& why);
  // Frame task: ends start-up on the next frame, outside the start-up message that asked for the
  // outfit, so a token that message holds back is applied.
  engine::Task EndStartUpWithoutCloth();

  // Start-up has ended (the host was told that loading finished) or its end is on its way.
  bool StartUpEnded() const;

  bool endingStartUp_ = false;
};
