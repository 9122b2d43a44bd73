// The committed avatar sources are what the generator writes: a change to the shapes, the clips
// or the state machine design that was not regenerated (`cmake --build <build> --target avatar`)
// shows here, and the generator gives the same bytes on every run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const fs::path kAssets = fs::path(VESSA_SOURCE_DIR) / "assets";
const std::string kGenerator = std::string(VESSA_BINARY_DIR) + "/tools/bundle/avatar-gen";

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AvatarSources, AreWhatTheGeneratorWrites) {
  const fs::path scratch = fs::path(::testing::TempDir()) / ("avatar-gen-" + std::to_string(getpid()));
  fs::remove_all(scratch);
  fs::create_directories(scratch / "avatar");
  fs::create_directories(scratch / "animation");
  const std::string command = kGenerator + " '" + scratch.string() + "' > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::vector<std::string> files{"avatar/vessa_body.gltf", "avatar/vessa_nursecloth.gltf",
                                       "avatar/vessa_gongfacloth.gltf", "avatar/vessa_sportswear.gltf",
                                       "animation/vessa_ani.json"};
  for (const std::string& file : files) {
    const std::string written = Bytes(scratch / file);
    EXPECT_FALSE(written.empty()) << file;
    EXPECT_TRUE(written == Bytes(kAssets / file)) << file << " differs from what avatar-gen writes";
  }
  fs::remove_all(scratch);
}

}  // namespace
