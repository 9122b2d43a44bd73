#include "platform/mesh/LipSync.h"

namespace engine {

void LipSync::VisitReferences(ReferenceMap& refs) {
  refs(audioSource);
  refs(eyes);
}

}  // namespace engine
