// The avatar's animation controller: it turns requests for avatar states into writes of the
// animation state machine's parameters. Main thread only.
// Only the operation the speech queue calls is here; the rest of the class comes with the avatar animation.
#pragma once

#include "foundation/ComponentSingleton.h"

class VessaAnimatorController : public Tool::Util::ComponentSingleton<VessaAnimatorController> {
 public:
  // Puts the avatar at rest.
  void SetIdle();
};
