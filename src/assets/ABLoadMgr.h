// The asset bundle loader of the scene: start-up loads and the loads other parts ask for.
// Main thread only.
// Only the operation the speech queue calls is here; the rest of the class comes with the bundle loader.
#pragma once

#include <string>

#include "foundation/ComponentSingleton.h"

class ABLoadMgr : public Tool::Util::ComponentSingleton<ABLoadMgr> {
 public:
  // Loads the common voice clips once and has `resName` played when it arrives.
  void LoadABCommonSounds(const std::string& resName);
};
