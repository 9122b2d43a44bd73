// Sits on the root of the avatar's body asset and, when the body is created, registers the body's
// skeleton container ("Virtal_hunman/DeformationSystem") with the bone table. Prefabs name it
// "EventClick"; RegisterType makes that name known before a bundle is loaded. Main thread only.
#pragma once

#include "platform/Component.h"
#include "platform/Handle.h"
#include "platform/Node.h"

class EventClick : public engine::CloneableComponent<EventClick> {
 public:
  static constexpr const char* kSkeletonContainerPath = "Virtal_hunman/DeformationSystem";

  engine::Handle<engine::Node> m_RootBone;

  void Awake() override;
  void VisitReferences(engine::ReferenceMap& refs) override { refs(m_RootBone); }

  static void RegisterType();
};
