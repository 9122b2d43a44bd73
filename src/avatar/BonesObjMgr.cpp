#include "avatar/BonesObjMgr.h"

#include "platform/Log.h"

void BonesObjMgr::RootBone(engine::Node* container) {
  engine::Node* root = container ? container->Find("Root_M") : nullptr;
  if (!root) {
    engine::Log::Error("skeleton has no Root_M: no bone registered");
    return;
  }
  m_rootBone = root;
  AddBones(*root);
}

void BonesObjMgr::AddBones(engine::Node& node) {
  if (!node.activeSelf()) return;
  m_allBones[node.name()] = &node;
  for (size_t i = 0; i < node.childCount(); ++i) AddBones(*node.child(i));
}

engine::Node* BonesObjMgr::GetBoneObject(const std::string& name) const {
  if (auto found = m_allBones.find(name); found != m_allBones.end()) return found->second.get();
  if (!m_rootBone) engine::Log::Error("还未设置根节点");
  return nullptr;
}
