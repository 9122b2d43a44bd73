#include "assets/ABLoadMgr.h"

// The clips are read from "commonsounds.audio" by the bundle manager, which comes with the bundle
// loader; until then this loader is not placed in any scene.
void ABLoadMgr::LoadABCommonSounds(const std::string&) {}
