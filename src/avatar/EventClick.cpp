#include "avatar/EventClick.h"

#include "avatar/BonesObjMgr.h"
#include "platform/Log.h"
#include "platform/assets/ComponentRegistry.h"

void EventClick::Awake() {
  engine::Node* container = node()->Find(kSkeletonContainerPath);
  m_RootBone = container;
  if (!container) {
    engine::Log::Error(std::string("avatar body has no ") + kSkeletonContainerPath + ": no bone registered");
    return;
  }
  BonesObjMgr::Instance().RootBone(container);
}

void EventClick::RegisterType() { engine::ComponentRegistry::Register<EventClick>("EventClick"); }
