#include "avatar/VessaAnimatorController.h"

// The rest state is written to the body's state machine, which the body gets with the avatar
// animation; until then the controller stands on the body with nothing to drive.
void VessaAnimatorController::SetIdle() {}
