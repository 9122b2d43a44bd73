#include "avatar/VessaAnimatorController.h"

// The rest state is written to the body's state machine, which this controller gets with the
// avatar animation; until then the controller is not placed in any scene.
void VessaAnimatorController::SetIdle() {}
