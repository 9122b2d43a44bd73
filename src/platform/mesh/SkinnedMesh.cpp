#include "platform/mesh/SkinnedMesh.h"

#include <limits>
#include <string>

#include "platform/Log.h"
#include "platform/Node.h"
#include "platform/assets/ComponentRegistry.h"
#include "platform/mesh/PrefabFieldLists.h"

namespace engine {

void SkinnedMesh::VisitReferences(ReferenceMap& refs) {
  refs(rootBone);
  for (auto& bone : bones) refs(bone);
}

void SkinnedMesh::Deform(std::vector<Vec3>& positions, std::vector<Vec3>* normals) const {
  if (!mesh) {
    positions.clear();
    if (normals) normals->clear();
    return;
  }
  // The bones' world matrices live in a scratch array per thread; the pointers into it are taken
  // once it has its final size.
  static thread_local std::vector<Mat4> worlds;
  static thread_local std::vector<const Mat4*> slots;
  worlds.resize(bones.size());
  slots.resize(bones.size());
  for (size_t j = 0; j < bones.size(); ++j) {
    if (const Node* bone = bones[j].get()) {
      worlds[j] = bone->LocalToWorld();
      slots[j] = &worlds[j];
    } else {
      slots[j] = nullptr;
    }
  }
  const Mat4 bindPose = node() ? node()->LocalToWorld() : Mat4::Identity();
  Skinning::Deform(*mesh, slots, blendShapeWeights, bindPose, positions, normals);
}

int SkinnedMesh::BlendShapeIndex(std::string_view name) const {
  if (!mesh) return -1;
  for (size_t i = 0; i < mesh->blendShapes.size(); ++i) {
    if (mesh->blendShapes[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

void SkinnedMesh::SetBlendShapeWeight(int index, float weight) {
  if (!mesh || index < 0 || static_cast<size_t>(index) >= mesh->blendShapes.size()) return;
  if (blendShapeWeights.size() <= static_cast<size_t>(index)) blendShapeWeights.resize(index + 1, 0.0f);
  blendShapeWeights[index] = weight;
}

void SkinnedMesh::RegisterType() {
  ComponentRegistry::Register<SkinnedMesh>("SkinnedMesh", [](SkinnedMesh& skin, const PrefabFields& fields) {
    skin.mesh = fields.Resource<Mesh>("mesh");
    if (!skin.mesh && fields.Resource<Asset>("mesh")) {
      Log::Error("Prefab field \"mesh\" on \"" + fields.node().name() + "\" is not a mesh");
    }
    std::string path;
    if (fields.String("rootBone", path)) skin.rootBone = NodeAtPath(fields, "rootBone", path);
    std::vector<std::string> paths;
    if (ReadTextList(fields, "bones", paths)) {
      // Joint indices are 16-bit: a longer list has slots no vertex can name.
      if (paths.size() > size_t{std::numeric_limits<uint16_t>::max()} + 1) {
        LogOutOfRange(fields, "bones", "at most 65536 paths long");
        return;
      }
      skin.bones.assign(paths.size(), Handle<Node>());
      for (size_t i = 0; i < paths.size(); ++i) {
        if (!paths[i].empty()) skin.bones[i] = NodeAtPath(fields, "bones", paths[i]);
      }
    }
  });
}

}  // namespace engine
