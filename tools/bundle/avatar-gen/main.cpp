// avatar-gen: writes the avatar's glTF sources (body and outfits) from the shapes of AvatarDesign.
// Usage: avatar-gen <output folder>
#include <cstdio>
#include <string>

#include "AvatarDesign.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: avatar-gen <output folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  for (auto& [file, model] : avatar_gen::AvatarDesign::BuildAll()) {
    std::string error;
    if (!model.Write(folder + "/" + file, error)) {
      std::fprintf(stderr, "avatar-gen: %s\n", error.c_str());
      return 1;
    }
    std::printf("avatar-gen: wrote %s/%s\n", folder.c_str(), file.c_str());
  }
  return 0;
}
