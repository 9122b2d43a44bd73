// The stylised avatar: a body of boxes, cylinders and spheres skinned to a humanoid skeleton, and
// three outfits, each a model of its own with a copy of the same skeleton (same bone names, same
// rest pose) and its skinned mesh under the mesh parent. Two outfits carry a cloth hem with pin
// weights and colliders under the outfit's bones. Rest pose: y up, metres, facing +z, the figure's
// left at +x, no bone rotation.
#pragma once

#include <string>
#include <vector>

#include "GltfModelBuilder.h"

namespace avatar_gen {

struct AvatarModel {
  std::string file;  // file name in the avatar source folder
  GltfModelBuilder model;
};

class AvatarDesign {
 public:
  // Cells of the shared palette texture (4 x 4 colours) that the meshes' UVs point into.
  enum PaletteCell {
    kSkin = 0, kHair, kEyes, kMouth, kNurseWhite, kNursePink, kGongfuRed, kGongfuBlack,
    kSportBlue, kSportWhite, kShoes, kSteel, kGold,
  };
  static constexpr int kPaletteColumns = 4;

  static std::vector<AvatarModel> BuildAll();

  static GltfModelBuilder Body();
  static GltfModelBuilder NurseCloth();
  static GltfModelBuilder GongfaCloth();
  static GltfModelBuilder SportsWear();
};

}  // namespace avatar_gen
