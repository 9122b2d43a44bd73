#include "platform/mesh/LipSync.h"

#include <string>

#include "platform/Log.h"
#include "platform/Node.h"
#include "platform/assets/ComponentRegistry.h"
#include "platform/mesh/PrefabFieldLists.h"

namespace engine {

void LipSync::VisitReferences(ReferenceMap& refs) {
  refs(audioSource);
  refs(eyes);
}

void LipSync::RegisterType() {
  ComponentRegistry::Register<LipSync>("LipSync", [](LipSync& lipSync, const PrefabFields& fields) {
    std::string path;
    if (!fields.String("eyes", path)) return;
    Node* holder = path.empty() ? &fields.node() : NodeAtPath(fields, "eyes", path);
    if (!holder) return;
    if (auto* found = holder->GetComponent<EyeController>()) {
      lipSync.eyes = found;
    } else {
      Log::Error("LipSync on \"" + fields.node().name() + "\": no EyeController on \"" + holder->name() + "\"");
    }
  });
}

}  // namespace engine
