#include "avatar/VirtualHumanMgr.h"

#include <vector>

#include "assets/ABLoadMgr.h"
#include "avatar/BonesObjMgr.h"
#include "avatar/VessaAnimatorController.h"
#include "bridge/ProjectData.h"
#include "bridge/TextNativeData.h"
#include "conversation/WSMsgType.h"
#include "conversation/WebSocketClient.h"
#include "foundation/CommonMethod.h"
#include "platform/Log.h"
#include "platform/anim/Animator.h"
#include "platform/anim/StateMachine.h"
#include "platform/assets/Prefab.h"
#include "platform/json/JsonWriter.h"
#include "platform/mesh/Cloth.h"
#include "platform/mesh/ClothCollider.h"
#include "platform/mesh/LipSync.h"
#include "platform/mesh/SkinnedMesh.h"
#include "platform/store/Stores.h"
#include "screens/UIMgr.h"
#include "speech/TTSCore.h"

using engine::Log;
using engine::Node;
using Tool::Util::ATimer;
using WebTTS::TTSCore;

namespace {

constexpr const char* kMeshParentPath = "Virtal_hunman/DeformationSystem/group3";
constexpr const char* kStethoscopePath = "Virtal_hunman/DeformationSystem/Root_M/Spine_M/Chest_M/tingzhengqi";
constexpr const char* kOwnSkeletonPath = "Virtal_hunman/DeformationSystem/Root_M";
constexpr const char* kNurseCloth = "vessa_nursecloth";

// The enabled components of type T on `node` and every active node below it.
template <class T>
void CollectActive(Node& node, std::vector<T*>& out) {
  if (!node.activeSelf()) return;
  for (size_t i = 0; i < node.componentCount(); ++i) {
    if (auto* c = dynamic_cast<T*>(node.component(i)); c && c->enabled) out.push_back(c);
  }
  for (size_t i = 0; i < node.childCount(); ++i) CollectActive(*node.child(i), out);
}

// The local scale that gives a node under `parent` the world scale `world` (per axis, as the
// transforms compose); an axis the parent flattens to zero keeps `current`.
engine::Vec3 LocalScaleFor(engine::Vec3 world, engine::Vec3 parent, engine::Vec3 current) {
  auto axis = [](float w, float p, float c) { return p != 0.0f ? w / p : c; };
  return {axis(world.x, parent.x, current.x), axis(world.y, parent.y, current.y), axis(world.z, parent.z, current.z)};
}

// The outfit's skinned mesh at `path` of its copy, or nullptr with a log line.
engine::SkinnedMesh* OutfitMesh(Node& copy, const std::string& resName, const std::string& path) {
  Node* meshNode = copy.Find(path);
  auto* mesh = meshNode ? meshNode->GetComponent<engine::SkinnedMesh>() : nullptr;
  if (!mesh) {
    Log::Error("outfit " + resName + " has no skinned mesh at " + path);
    return nullptr;
  }
  if (!mesh->rootBone) {
    Log::Error("outfit " + resName + ": the mesh at " + path + " has no root bone");
    return nullptr;
  }
  return mesh;
}

}  // namespace

void VirtualHumanMgr::Awake() {
  ComponentSingleton<VirtualHumanMgr>::Awake();
  if (Instance() != this) return;
  tokenSub_ = UserTokenChangeAction.Subscribe([this](TokenState s) { OnUserTokenChangeAction(s); });
  anyUseClickSub_ = AnyUseClickAction.Subscribe([this](bool isdo) { OnAnyUseClickAction(isdo); });
  audioSub_ = AudioIsPlayAction.Subscribe([this](bool isPlay) { OnAudioIsPlayAction(isPlay); });
}

void VirtualHumanMgr::Start() {
  auto& settings = engine::Stores::Settings();
  if (settings.GetString("FirstOpen").empty()) {
    isFirstOpen = true;
    settings.SetString("FirstOpen", "Yes");
  }
}

void VirtualHumanMgr::OnDestroy() {
  tokenSub_.Reset();
  anyUseClickSub_.Reset();
  audioSub_.Reset();
  ComponentSingleton<VirtualHumanMgr>::OnDestroy();
}

void VirtualHumanMgr::IsChat(bool value) {
  if (value != isChat) {
    if (auto* tts = TTSCore::Instance()) tts->StopVoiceToInit();
    if (auto* animator = VessaAnimatorController::Instance()) animator->SetIdle();
  }
  isChat = value;
}

void VirtualHumanMgr::OnAudioIsPlayAction(bool isPlay) {
  isVoicePlay = isPlay;
  if (isPlay) {
    StarOrPauseNotSayTimer(true);
    return;
  }
  if (auto* ui = UIMgr::Instance()) ui->HideTusi();
  if (isChat) {
    if (auto* tts = TTSCore::Instance()) tts->SetQueueClip();
  } else if (!isFirstGuideSpeech && repeatGuideFlag) {
    repeatGuideFlag = false;
    if (auto* socket = WebSocketClient::Instance()) socket->SendGuide();
  } else if (isIdleEventClick && UIMgr::m_CurrentUIForms.get() != "SilentUIForms") {
    CreateSilentTimer();
  }
  StarOrPauseNotSayTimer(false);
}

void VirtualHumanMgr::IsReview(bool value) {
  if (value == isReview) return;
  isReview = value;
  NativeReviewAction.Raise(value);
}

void VirtualHumanMgr::OnUserTokenChangeAction(TokenState tokenState) {
  auto* socket = WebSocketClient::Instance();
  switch (tokenState) {
    case TokenState::BreakConnectWs:
      if (socket) socket->CloseScoket();
      break;
    case TokenState::ToConnectWs:
      UIMgr::CloseUIFormsAction.Raise(true);
      if (auto* tts = TTSCore::Instance()) tts->ClearTempttsText();
      if (socket) socket->Connect();
      break;
    case TokenState::NotLog:
      if (isFirstWelcome) {
        UIMgr::ShowUIFormsAction.Raise("LoginUIForms");
      } else {
        FirstWelcome();
      }
      // The gesture was asked for above; from here on the greeting is not played again.
      isNotShowSecondWelcome = true;
      isCanShowExpertChannelCard = false;
      // Closing the top bar's physical-exam tip comes with the top bar's screen.
      break;
  }
}

void VirtualHumanMgr::FirstWelcome() {
  isFirstWelcome = true;
  if (auto* animator = VessaAnimatorController::Instance()) animator->PlayAction("打招呼");
  if (isFirstOpen) {
    // The recorded clip speaks the long welcome, so the text itself is only shown.
    islongVoiceText = true;
    if (auto* tts = TTSCore::Instance()) tts->SetABCommonSoundResClip("欢迎语");
  }
  UIMgr::ShowUIFormsAction.Raise("ChatUIForms");
  // The chat bubble shows LongWelcomeText on the first launch, or one of welcomespeechList drawn
  // at random and spoken on a later one, once the chat bubble's screen is in the runtime.
}

void VirtualHumanMgr::OnAnyUseClickAction(bool isdo) {
  if (!isdo) return;
  DestorySilentTimer();
  if (UIMgr::m_CurrentUIForms.get() == "SilentUIForms") UIMgr::CloseUIFormsAction.Raise(false);
}

void VirtualHumanMgr::SendNetworkState(NetworkState networkState, const std::string& questionId) {
  if (!isChat) return;
  const bool restored = networkState == NetworkState::NetworkReconnect;
  if (auto* tts = TTSCore::Instance()) tts->SetABCommonSoundResClip(restored ? "网络连接" : "网络异常");
  auto* data = ProjectData::Instance();
  if (!data) return;
  data->SendNoticeCard(networkState == NetworkState::NetworkReconnect ? NetworkReconnectText : NetworkBrokenText,
                       questionId);
}

void VirtualHumanMgr::CreatIdleEventClickTimer() {
  isfirstSilent = false;
  engine::Handle<VirtualHumanMgr> self(this);
  ATimer::StartOrRestart(m_IdleEventClickTimer, "IdleEventClickTimer", *this, 2, false, true, [self] {
    if (self) self->IdleEventClickTimerOnComplete();
  });
}

void VirtualHumanMgr::StopIdleEventClickTimer() {
  if (ATimer* timer = ATimer::Live(m_IdleEventClickTimer)) timer->pauseTimer();
}

void VirtualHumanMgr::IdleEventClickTimerOnComplete() {
  if (isChat || isDressup) return;
  isIdleEventClick = true;
  if (auto* animator = VessaAnimatorController::Instance()) animator->SetIdle();
  CreateSilentTimer();
}

void VirtualHumanMgr::CreateSilentTimer() {
  if (ATimer::Live(m_SilentTimer)) return;
  if (isfirstSilent) {
    SetSilentTimer(8);
  } else {
    isfirstSilent = true;
    SetSilentTimer(4);
  }
}

void VirtualHumanMgr::SetSilentTimer(float num) {
  m_SilentTimer = ATimer::createTimer("SilentTimer", *this);
  if (!m_SilentTimer) return;
  m_SilentTimer->startTiming(num, false, [] {
    auto* ui = UIMgr::Instance();
    const bool otherScreen = ui && ui->LetNotToGuide();
    if (otherScreen || !isIdleEventClick) return;
    if (auto* socket = WebSocketClient::Instance()) socket->SendAIMessage(WSMsgType::SILENT_GUIDE, "", false, false, "", 0);
  });
}

void VirtualHumanMgr::DestorySilentTimer() {
  if (m_SilentTimer) {
    m_SilentTimer->destory();
    engine().Destroy(m_SilentTimer->node());
    m_SilentTimer = nullptr;
  }
  isIdleEventClick = false;
}

void VirtualHumanMgr::CreatNotSayNothingTimer() {
  if (ATimer::Live(m_NotSayNothingTimer)) return;
  m_NotSayNothingTimer = ATimer::createTimer("NotSayNothingTimer", *this);
  if (!m_NotSayNothingTimer) return;
  engine::Handle<VirtualHumanMgr> self(this);
  m_NotSayNothingTimer->startTiming(20, false, [self] {
    if (self) self->NotSayNothingTimerOnComplete();
  }, nullptr, true, true, false);
}

void VirtualHumanMgr::NotSayNothingTimerOnComplete() {
  auto* animator = VessaAnimatorController::Instance();
  if (animator && !animator->ReturnStateBool()) animator->SetIdle();
}

void VirtualHumanMgr::StarOrPauseNotSayTimer(bool isPause) {
  ATimer* timer = ATimer::Live(m_NotSayNothingTimer);
  if (!timer) return;
  if (isPause) {
    timer->pauseTimer();
  } else {
    timer->connitueTimer();
  }
}

void VirtualHumanMgr::StartReagainNotSayTimer() {
  ATimer* timer = ATimer::Live(m_NotSayNothingTimer);
  if (!timer) return;
  // A restart while the timer is paused (the voice plays, the user speaks, the app is in the
  // background, the personalisation panel is open) starts it from zero but keeps it paused, so it
  // counts 20 s of unpaused time from the pause's end and never puts a speaking avatar at rest.
  const bool paused = !timer->isTimer;
  timer->StartReagainTimer();
  if (paused) timer->pauseTimer();
}

// ---- assembly ----

void VirtualHumanMgr::InstantiateVessa(const std::shared_ptr<const engine::Prefab>& obj) {
  if (m_vessabody) {
    Log::Error("the avatar body is built already");
    return;
  }
  if (!obj) return;
  // The copy's EventClick registers the skeleton with the bone table as the copy is created.
  Node* body = obj->Instantiate(engine(), nullptr);
  if (!body) {
    Log::Error("the avatar body could not be created");
    return;
  }
  m_vessabody = body;
  vessameshPar = body->Find(kMeshParentPath);
  m_tingzhenqi = body->Find(kStethoscopePath);
  // The controller reads the state machine's parameters when it is created, so the machine is
  // given to the animator first.
  if (auto* animator = body->GetComponent<engine::Animator>()) {
    if (vessa_ani) animator->SetController(vessa_ani);
  } else {
    Log::Error("the avatar body has no animator: the avatar stays still");
  }
  body->AddComponent<VessaAnimatorController>();
  if (Node* face = body->child(0)) {
    if (auto* lipSync = face->GetComponent<engine::LipSync>()) {
      if (auto* tts = TTSCore::Instance()) lipSync->audioSource = tts->audioSource;
      avatarEyes = lipSync->eyes;
    }
  }
  // The host's answer dresses the avatar, so it is asked for once the body stands.
  if (auto* data = ProjectData::Instance()) data->SendGetInitdata();
}

void VirtualHumanMgr::SetClothesBone(engine::SkinnedMesh& mesh) {
  const BonesObjMgr& bones = BonesObjMgr::Instance();
  mesh.rootBone = mesh.rootBone ? bones.GetBoneObject(mesh.rootBone->name()) : nullptr;
  std::vector<engine::Handle<Node>> rebound(mesh.bones.size());
  for (size_t i = 0; i < mesh.bones.size(); ++i) {
    if (!mesh.bones[i]) {
      Log::Warning(mesh.node()->name() + "  " + std::to_string(i));
      continue;
    }
    rebound[i] = bones.GetBoneObject(mesh.bones[i]->name());
  }
  mesh.bones = std::move(rebound);
}

void VirtualHumanMgr::InstantiateClothes(const std::string& resName, const std::shared_ptr<const engine::Prefab>& obj,
                                         const std::string& path) {
  if (m_vessaClothesDic.contains(resName) || !m_vessabody || !obj) return;
  if (!vessameshPar) {
    Log::Error(std::string("outfit ") + resName + " not built: the body has no " + kMeshParentPath);
    return;
  }
  Node* copy = obj->Instantiate(engine(), m_vessabody.get());
  if (!copy) return;
  engine::SkinnedMesh* mesh = OutfitMesh(*copy, resName, path);
  if (!mesh) {
    engine().Destroy(copy);
    return;
  }
  SetClothesBone(*mesh);
  Node* meshNode = mesh->node();
  meshNode->SetParent(vessameshPar.get());
  engine().Destroy(copy);
  SetCurrentClothes(resName, meshNode);
}

void VirtualHumanMgr::InstantiateSimulatedClothes(const std::string& resName,
                                                  const std::shared_ptr<const engine::Prefab>& obj,
                                                  const std::string& path) {
  if (m_vessaClothesDic.contains(resName) || !m_vessabody || !obj) return;
  Node* copy = obj->Instantiate(engine(), m_vessabody.get());
  if (!copy) return;
  engine::SkinnedMesh* mesh = OutfitMesh(*copy, resName, path);
  Node* ownSkeleton = copy->Find(kOwnSkeletonPath);
  if (!ownSkeleton && mesh) Log::Error("outfit " + resName + " has no " + kOwnSkeletonPath);
  if (!mesh || !ownSkeleton) {
    engine().Destroy(copy);
    return;
  }
  std::vector<engine::Cloth*> cloths;
  std::vector<engine::ClothCollider*> colliders;
  CollectActive(*copy, cloths);
  CollectActive(*copy, colliders);

  // Every cloth is set up with its own build off before any reference is replaced, and none is
  // built before all of them point at the body.
  for (auto* cloth : cloths) {
    cloth->Initialise();
    cloth->SetAutoBuild(false);
  }
  SetClothesBone(*mesh);
  const auto& table = BonesObjMgr::Instance().AllBones();
  for (auto* cloth : cloths) cloth->ReplaceNodes(table);
  for (auto* collider : colliders) {
    Node* own = collider->node();
    Node* parent = own->parent();
    if (!parent) continue;
    const auto bone = table.find(parent->name());
    if (bone == table.end() || !bone->second) continue;
    // Each collider keeps its offset from its bone, now on the body's bone, and its size.
    const engine::Vec3 position = own->localPosition;
    const engine::Quat rotation = own->localRotation;
    const engine::Vec3 worldScale = own->WorldScale();
    own->SetParent(bone->second.get());
    own->localScale = LocalScaleFor(worldScale, bone->second->WorldScale(), own->localScale);
    own->localPosition = position;
    own->localRotation = rotation;
  }
  for (auto* cloth : cloths) cloth->BuildAndStart();
  ownSkeleton->SetActive(false);
  SetCurrentClothes(resName, copy);
}

void VirtualHumanMgr::SetCurrentClothes(const std::string& resName, Node* obj) {
  const bool wanted = IsClothesWanted(resName);
  if (m_vessaClothesDic.contains(resName)) {
    Log::Info("重复加载了衣服");
    engine().Destroy(obj);
    if (!wanted) return;
    ShowOnly(resName);
  } else if (wanted) {
    for (auto& [name, outfit] : m_vessaClothesDic) {
      if (outfit) outfit->SetActive(false);
    }
    m_vessaClothesDic.emplace(resName, obj);
  } else {
    // Built after the user chose another outfit: kept for later, hidden.
    obj->SetActive(false);
    m_vessaClothesDic.emplace(resName, obj);
    return;
  }
  SetTingzhenQiActive(resName);
  PlayDressupIdleAction();
}

void VirtualHumanMgr::PlayDressupIdleAction() {
  if (!isDressup) return;
  if (auto* animator = VessaAnimatorController::Instance()) animator->RandomIdleAction();
}

void VirtualHumanMgr::ShowOnly(const std::string& resName) {
  for (auto& [name, outfit] : m_vessaClothesDic) {
    if (outfit) outfit->SetActive(name == resName);
  }
}

void VirtualHumanMgr::SwitchClothes(const std::string& resName) {
  lastAskedClothes_ = resName;
  if (!m_vessaClothesDic.contains(resName)) {
    if (auto* loader = ABLoadMgr::Instance()) loader->LoadVessaClothAsset(resName);
    return;
  }
  ShowOnly(resName);
  SetTingzhenQiActive(resName);
  if (const auto& profile = ProjectData::m_UserInfo.get()) profile->ClothName(resName);
  ProjectData::m_CurrentClothes = resName;
  PlayDressupIdleAction();
}

bool VirtualHumanMgr::IsClothesWanted(const std::string& resName) const {
  return lastAskedClothes_.empty() || lastAskedClothes_ == resName;
}

void VirtualHumanMgr::SetTingzhenQiActive(const std::string& resName) {
  if (m_tingzhenqi) m_tingzhenqi->SetActive(resName == kNurseCloth);
}

void VirtualHumanMgr::SetEyesAble(bool isEnable) {
  if (!avatarEyes) return;
  if (avatarEyes->blinking() != isEnable) avatarEyes->SetBlinking(isEnable);
}
