// The avatar's bone table: every bone of the body's skeleton by name, filled once when the body is
// created, so outfits can be re-bound to the body's bones by bone name. Created on first use and
// kept for the run. Main thread only.
#pragma once

#include <map>
#include <string>

#include "foundation/Singleton.h"
#include "platform/Handle.h"
#include "platform/Node.h"

class BonesObjMgr : public Tool::Util::Singleton<BonesObjMgr> {
 public:
  using BoneTable = std::map<std::string, engine::Handle<engine::Node>>;

  const BoneTable& AllBones() const { return m_allBones; }
  // Takes the skeleton container: its "Root_M" becomes the root bone, and "Root_M" with every
  // active node below it enters the table under its name (a later node of the same name replaces an
  // earlier one; an inactive node is skipped with all below it).
  void RootBone(engine::Node* container);
  // The bone of that name, or empty; asking before the skeleton is registered is logged.
  engine::Node* GetBoneObject(const std::string& name) const;

 private:
  friend class Tool::Util::Singleton<BonesObjMgr>;
  BonesObjMgr() = default;
  void AddBones(engine::Node& node);

  engine::Handle<engine::Node> m_rootBone;
  BoneTable m_allBones;
};
