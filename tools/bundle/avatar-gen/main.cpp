// avatar-gen: writes the avatar's sources from the shapes of AvatarDesign: the glTF models (body
// with its animation clips, and the outfits) into avatar/, and the body's animation state machine
// into animation/vessa_ani.json.
// Usage: avatar-gen <assets folder>
#include <cstdio>
#include <fstream>
#include <string>

#include "AvatarDesign.h"
#include "StateMachineDesign.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: avatar-gen <assets folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  for (auto& [file, model] : avatar_gen::AvatarDesign::BuildAll()) {
    std::string error;
    if (!model.Write(folder + "/avatar/" + file, error)) {
      std::fprintf(stderr, "avatar-gen: %s\n", error.c_str());
      return 1;
    }
    std::printf("avatar-gen: wrote %s/avatar/%s\n", folder.c_str(), file.c_str());
  }
  const std::string machine = folder + "/animation/vessa_ani.json";
  std::ofstream out(machine, std::ios::binary | std::ios::trunc);
  out << avatar_gen::StateMachineDesign::Text(avatar_gen::StateMachineDesign::Build());
  if (!out.flush()) {
    std::fprintf(stderr, "avatar-gen: cannot write %s\n", machine.c_str());
    return 1;
  }
  std::printf("avatar-gen: wrote %s\n", machine.c_str());
  return 0;
}
