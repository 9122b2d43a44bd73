/*
 * Requests bundled resources and turns each one that arrives into a screen, scene object, outfit,
 * sound or font check. A request opens its bundle at once through ABManager and starts a task,
 * which later hands the result to OnABLoadSuccessAction; the bundle name's suffix then picks the
 * handler. Handlers release bundles themselves, some after one resource and some after the last
 * name of a list. Outfits also drive the end of start-up: a build leads to LoadClothAssetNext, a
 * failure to OnClothNotBuilt, and endingStartUp_ covers the frame between a failure and its end.
 */
#include "assets/ABLoadMgr.h"

#include "assets/ABManager.h"
#include "assets/ABNameConstants.h"
#include "avatar/VirtualHumanMgr.h"
#include "bridge/ProjectData.h"
#include "bridge/StringConstants.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/assets/Prefab.h"
#include "platform/audio/AudioClip.h"
#include "speech/TTSCore.h"

using engine::Log;
using Tool::Util::ABManager;

namespace {

using C = ABNameConstants;

// Takes the part after the last dot: "uiforms.uiprefab" gives "uiprefab", and a name without a dot
// comes back whole. The result is a view into abName and must not outlive it.
std::string_view Suffix(std::string_view abName) {
  const size_t dot = abName.rfind('.');
  return dot == std::string_view::npos ? abName : abName.substr(dot + 1);
}

// Compares text, since the list entries are C strings and name is a std::string. The list must not
// be empty, because back() needs an element.
template <class List>
bool IsLast(const List& list, const std::string& name) {
  return name == list.back();
}

}  // namespace

void ABLoadMgr::Awake() {
  ComponentSingleton<ABLoadMgr>::Awake();
  // A component that is not the registered instance requests nothing, so a duplicate in the scene
  // does not load the background and screens a second time.
  if (Instance() != this) return;
  InitBgAsset();
  InitUIAsset();
}

void ABLoadMgr::Start() {
  if (Instance() != this) return;
  InitVessaBodyAsset();
}

// True means only that the task was started. A resource missing from an open bundle shows up
// later, as an empty pointer in the handlers.
template <class T>
bool ABLoadMgr::LoadResourceAsync(const std::string& abName, const std::string& resName) {
  ABManager::Bundle ab = ABManager::Instance().LoadABPackage(abName);
  if (!ab) return false;
  // The task can outlast a frame, so the callback holds a handle instead of `this`; a result that
  // arrives after the component is gone is dropped.
  engine::Handle<ABLoadMgr> self(this);
  StartTask(ABManager::LoadRes<T>(ab, abName, resName,
                                  [self](std::shared_ptr<const engine::Asset> obj, const std::string& a,
                                         const std::string& r) {
                                    if (self) self->OnABLoadSuccessAction(std::move(obj), a, r);
                                  }));
  return true;
}

// ---- requests ----

void ABLoadMgr::InitBgAsset() { LoadResourceAsync<engine::Prefab>(C::BGABName, C::BGResName); }

void ABLoadMgr::InitUIAsset() {
  // All these requests share one bundle: the first opens it and the others get it from ABManager's
  // cache.
  for (const char* name : C::UIFormsABAssetList) LoadResourceAsync<engine::Prefab>(C::UIFormsABName, name);
}

void ABLoadMgr::InitVessaBodyAsset() { LoadResourceAsync<engine::Prefab>(C::VessaBodyABName, C::VessaBodyResName); }

// Exact, case-sensitive match: "vessa_sportswear" gives "vessa_sportswear.prefab". OnSceneObject
// also uses a non-empty result as its test for an outfit, so a new outfit needs a branch here as
// well as its path in OnCloth.
std::string ABLoadMgr::ClothABName(std::string_view resName) {
  if (resName == C::VessaNurseClothResName) return C::VessaNurseClothABName;
  if (resName == C::VessaGongfaClothResName) return C::VessaGongfaClothABName;
  if (resName == C::VessaSportsWearResName) return C::VessaSportsWearABName;
  return "";
}

void ABLoadMgr::LoadVessaClothAsset(const std::string& resName) {
  const std::string abName = ClothABName(resName);
  if (abName.empty()) {
    // Before start-up has ended, an unknown name counts as a failed first outfit and must still
    // end it; afterwards the name is ignored without a log line.
    if (!StartUpEnded()) OnClothNotBuilt(resName, "no bundle has this outfit");
    return;
  }
  // With an empty bundle no task runs and no handler is called, so this is the one place where
  // that failure can be reported.
  if (!LoadResourceAsync<engine::Prefab>(abName, resName)) OnClothNotBuilt(resName, "its bundle " + abName + " is empty");
}

void ABLoadMgr::LoadABCommonSounds(const std::string& resName) {
  // A later call returns before it reaches tempresName, so a clip still waiting to be played is
  // not replaced.
  if (isloadCommonSounds) return;
  isloadCommonSounds = true;
  tempresName = resName;
  for (const char* name : C::CommonSoundsResNameList) LoadResourceAsync<engine::AudioClip>(C::CommonSoundsABName, name);
}

void ABLoadMgr::LoadABFirstGuideSounds(const std::string& resName) {
  LoadResourceAsync<engine::AudioClip>(C::FirstGuideSoundsABName, resName);
}

void ABLoadMgr::LoadDressUpUIForms() {
  LoadResourceAsync<engine::Prefab>(C::DressUpUIFormsABName, C::DressUpUIFormsResName);
}

void ABLoadMgr::LoadLanguageStyleSounds() {
  for (const char* name : C::LanguageStyleSoundsResNameList) {
    LoadResourceAsync<engine::AudioClip>(C::LanguageStyleSoundsABName, name);
  }
}

void ABLoadMgr::InitFontAsset() { LoadResourceAsync<engine::FontAsset>(C::IOSusedFontABName, C::IOSusedFontResName); }

// ---- dispatcher ----

void ABLoadMgr::OnABLoadSuccessAction(std::shared_ptr<const engine::Asset> obj, const std::string& abName,
                                      const std::string& resName) {
  // The whole suffix is compared, so "uiprefab" does not also match "prefab". A bundle with
  // another suffix has its resource dropped and stays cached.
  const std::string_view suffix = Suffix(abName);
  if (suffix == "uiprefab") {
    OnScreen(obj, abName, resName);
  } else if (suffix == "prefab") {
    OnSceneObject(obj, abName, resName);
  } else if (suffix == "font") {
    OnFont(obj, abName);
  } else if (suffix == "audio") {
    OnAudio(obj, abName, resName);
  }
}

void ABLoadMgr::OnScreen(const std::shared_ptr<const engine::Asset>& obj, const std::string& abName,
                         const std::string& resName) {
  // The cast gives null both for an empty result and for an asset of another type, so one check
  // covers both.
  auto prefab = std::dynamic_pointer_cast<const engine::Prefab>(obj);
  if (!prefab) {
    Log::Error("screen " + resName + " is missing from " + abName);
    return;
  }
  engine::Node* container = UIForms.get();
  if (!container) {
    Log::Error("no screen container: screen " + resName + " not built");
    return;
  }
  if (!prefab->Instantiate(engine(), container)) return;
  // The dress-up bundle is asked for a single screen and can go at once. The start-up bundle
  // serves seven, so it waits for "SilentUIForms", the last in the list. The early returns above
  // leave the bundle open.
  if (resName == C::DressUpUIFormsResName) ABManager::Instance().UnLoad(abName);
  if (IsLast(C::UIFormsABAssetList, resName)) ABManager::Instance().UnLoad(abName);
}

void ABLoadMgr::OnSceneObject(const std::shared_ptr<const engine::Asset>& obj, const std::string& abName,
                              const std::string& resName) {
  // Outfit bundles share the "prefab" suffix with the background and body, so they are split off
  // by resource name first. OnCloth does its own release, hence the return.
  if (!ClothABName(resName).empty()) {
    OnCloth(obj, abName, resName);
    return;
  }
  auto prefab = std::dynamic_pointer_cast<const engine::Prefab>(obj);
  if (!prefab) {
    Log::Error(resName + " is missing from " + abName);
    return;
  }
  if (resName == C::BGResName) {
    // The screen manager takes its blurred backdrop ("Canvas/bg_mohu") from it once it has one.
    if (engine::Node* bg = prefab->Instantiate(engine(), nullptr)) bg->localPosition = {0, -0.025f, 0};
  } else if (resName == C::VessaBodyResName) {
    if (auto* human = VirtualHumanMgr::Instance()) human->InstantiateVessa(prefab);
  }
  ABManager::Instance().UnLoad(abName);
}

void ABLoadMgr::OnCloth(const std::shared_ptr<const engine::Asset>& obj, const std::string& abName,
                        const std::string& resName) {
  auto* human = VirtualHumanMgr::Instance();
  if (human && human->m_vessaClothesDic.contains(resName)) {
    // A second delivery of an outfit already built (two switches to it before it arrived).
    ABManager::Instance().UnLoad(abName);
    return;
  }
  auto prefab = std::dynamic_pointer_cast<const engine::Prefab>(obj);
  if (!prefab) {
    // Nothing to build from; the bundle stays open, as for every resource that is missing.
    OnClothNotBuilt(resName, "it is missing from " + abName);
    return;
  }
  if (human) {
    // Sportswear takes the plain build, the other two the simulated one. OnSceneObject lets only
    // the three known outfits through, so in the else branch a name that is not the nurse outfit
    // is the gongfa one.
    if (resName == C::VessaSportsWearResName) {
      human->InstantiateClothes(resName, prefab, StringConstants::VessaSportSwearPath);
    } else {
      human->InstantiateSimulatedClothes(resName, prefab,
                                         resName == C::VessaNurseClothResName ? StringConstants::VessaNurseClothPath
                                                                              : StringConstants::VessaGongfaClothPath);
    }
  }
  // The dictionary is the success test: the build calls' results are not looked at, and an outfit
  // counts as built only if its name is now a key.
  if (human && human->m_vessaClothesDic.contains(resName)) {
    LoadClothAssetNext(resName);
  } else {
    OnClothNotBuilt(resName, human && human->m_vessabody ? "the build failed" : "there is no avatar body");
  }
  ABManager::Instance().UnLoad(abName);
}

void ABLoadMgr::OnAudio(const std::shared_ptr<const engine::Asset>& obj, const std::string& abName,
                        const std::string& resName) {
  auto* tts = WebTTS::TTSCore::Instance();
  if (!tts) return;
  // A missing clip is kept as an empty one, so asking for it later plays nothing.
  auto clip = std::dynamic_pointer_cast<const engine::AudioClip>(obj);
  if (abName == C::LanguageStyleSoundsABName) {
    tts->AddDictSoundsClip(resName, clip);
    if (IsLast(C::LanguageStyleSoundsResNameList, resName)) ABManager::Instance().UnLoad(abName);
  } else if (abName == C::CommonSoundsABName) {
    // Clearing the name makes the waiting clip play once. It is also stored below like the other
    // common clips, so it can be asked for again.
    if (resName == tempresName) {
      tts->PlayClip(clip, true);
      tempresName.clear();
    }
    tts->AddDictSoundsClip(resName, clip);
    if (IsLast(C::CommonSoundsResNameList, resName)) ABManager::Instance().UnLoad(abName);
  } else {
    // A first-run speech: played, not kept; the chat panel releases its bundle when it ends.
    tts->PlayClip(clip, true);
  }
}

void ABLoadMgr::OnFont(const std::shared_ptr<const engine::Asset>& obj, const std::string& abName) {
  // The null test must come first, because kind() is read through the pointer.
  if (!obj || obj->kind() != engine::AssetKind::Font) {
    Log::Error(std::string("font is missing from ") + abName);
    return;
  }
  // The screens' glyph texture is made with the screens; the font's bundle is not needed after this.
  ABManager::Instance().UnLoad(abName);
}

// ---- outfits ----

void ABLoadMgr::LoadClothAssetNext(const std::string& resName) {
  // This runs before the avatar and wanted-outfit checks, so start-up ends on the first built
  // outfit even if the user has since chosen another.
  if (auto* data = ProjectData::Instance()) data->FirstLoadToDo();
  auto* human = VirtualHumanMgr::Instance();
  if (!human) return;
  human->CreatNotSayNothingTimer();
  // An outfit that arrives after the user chose another one is kept, but neither shown nor stored.
  if (!human->IsClothesWanted(resName)) return;
  // The profile may be absent; the current outfit is recorded in ProjectData either way.
  if (const auto& profile = ProjectData::m_UserInfo.get()) profile->ClothName(resName);
  ProjectData::m_CurrentClothes = resName;
}

void ABLoadMgr::OnClothNotBuilt(const std::string& resName, const std::string& why) {
  Log::Error("outfit " + resName + " not built: " + why);
  if (StartUpEnded()) return;
  Log::Error("loading ends without an outfit");
  // Set before the task starts, so a second failure before the next frame sees start-up as ended
  // and does not start another ending task.
  endingStartUp_ = true;
  StartTask(EndStartUpWithoutCloth());
}

bool ABLoadMgr::StartUpEnded() const {
  auto* data = ProjectData::Instance();
  // Without ProjectData there is nothing to notify, so start-up counts as ended.
  return !data || data->isSendLoadingFinished || endingStartUp_;
}

engine::Task ABLoadMgr::EndStartUpWithoutCloth() {
  co_await engine::NextFrame();
  // From here StartUpEnded() depends on isSendLoadingFinished again. No wait lies between this
  // line and the call below, so other main-thread code cannot run in between.
  endingStartUp_ = false;
  if (auto* data = ProjectData::Instance()) data->FirstLoadToDo();
}
