/*
 * Checks that building bundles from a source folder is repeatable, that faulty plans and models
 * are refused with a message that names the fault, and that pruning clears out files of an earlier
 * plan. Most tests call the builder in process, while one runs the command-line tool to see its
 * exit code and printed text. Each test that writes does so in its own Scratch folder, filled
 * through WriteText and read back through Bytes. The comparison with the build tree needs the
 * streaming-assets folder to have been built beforehand.
 */
#include "BundleBuilder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "BuildError.h"
#include "BuildPlan.h"
#include "support/RowName.h"

namespace {

namespace fs = std::filesystem;
using bundle::BuildError;
using bundle::BundleBuilder;

const std::string kAssets = std::string(VESSA_SOURCE_DIR) + "/assets";
const std::string kFolder = std::string(VESSA_BINARY_DIR) + "/streaming-assets";
const std::string kTool = std::string(VESSA_BINARY_DIR) + "/tools/bundle/vessa-bundle";

// A file that cannot be opened gives an empty vector and no error, so two missing files would
// compare equal. The build comparison therefore also checks that the bytes are not empty.
std::vector<uint8_t> Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // text is on disk when a builder or the tool reads it next.
  std::ofstream(path, std::ios::binary) << text;
}

// A scratch folder of its own per test, removed afterwards.
class Scratch {
 public:
  // current_test_info() is null outside a running test, so a Scratch has to be created inside a
  // test body and not as a global.
  Scratch() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps two test runs (a build tree and a sanitizer tree) apart.
    path_ = fs::path(::testing::TempDir()) / ("vessa-bundle-" + std::to_string(getpid()) + "-" +
                                              std::string(info->test_suite_name()) + "-" + info->name());
    // A process id can come round again, so leftovers of an earlier run under the same name are
    // cleared before the folder is made.
    fs::remove_all(path_);
    // The names of parameterised tests contain slashes, which turn into nested folders here; a
    // plain create_directory would fail on the missing parents.
    fs::create_directories(path_);
  }
  ~Scratch() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(BundleBuilder, TwoBuildsOfTheSameSourcesGiveTheSameBytesAsTheBuildTree) {
  Scratch scratch;
  const fs::path first = scratch.path() / "first", second = scratch.path() / "second";
  BundleBuilder::Write(first.string(), BundleBuilder(kAssets).Build());
  // The second build uses a new builder, so nothing cached by the first can make the two results
  // agree.
  BundleBuilder::Write(second.string(), BundleBuilder(kAssets).Build());
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(first)) {
    const std::string name = entry.path().filename().string();
    ++files;
    const auto bytes = Bytes(entry.path());
    EXPECT_FALSE(bytes.empty()) << name;
    EXPECT_EQ(bytes, Bytes(second / name)) << name;
    // Matching the build tree as well catches output that is stable within this process but
    // differs from what the tool wrote in its own.
    EXPECT_EQ(bytes, Bytes(fs::path(kFolder) / name)) << name << " differs from the build tree's";
  }
  // The loop looks only at names found in the first build, so the count is what reveals an extra
  // file left in the build tree.
  EXPECT_EQ(files, static_cast<size_t>(std::distance(fs::directory_iterator(kFolder), fs::directory_iterator())));
}

// The tool as the build runs it: its exit code and what it printed.
std::pair<int, std::string> RunTool(const fs::path& assets, const fs::path& out) {
  // The quotes keep paths with spaces in one argument, and 2>&1 brings error messages into the
  // pipe, which would otherwise carry standard output alone.
  const std::string command = kTool + " --assets '" + assets.string() + "' --out '" + out.string() + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {-1, ""};
  std::string output;
  std::array<char, 512> chunk;
  while (size_t n = fread(chunk.data(), 1, chunk.size(), pipe)) output.append(chunk.data(), n);
  // pclose waits for the tool to end and returns a wait status, not the exit code itself; an exit
  // code of 1 has to be unpacked with WEXITSTATUS.
  const int status = pclose(pipe);
  // A tool killed by a signal gives -1, so a crash cannot pass for the orderly failure with code
  // 1.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(BundleBuilder, TheToolFailsOnADamagedModelNamingTheFile) {
  Scratch scratch;
  const fs::path assets = scratch.path() / "assets";
  // The whole asset tree is copied so that the one damaged model is the only difference from
  // sources that build.
  fs::copy(kAssets, assets, fs::copy_options::recursive);
  const fs::path model = assets / "avatar" / "vessa_sportswear.gltf";
  const auto bytes = Bytes(model);
  const std::string text(bytes.begin(), bytes.end());
  // Half of the text leaves the JSON without its closing brackets, so the model cannot be parsed.
  WriteText(model, text.substr(0, text.size() / 2));
  const auto [code, output] = RunTool(assets, scratch.path() / "out");
  EXPECT_EQ(code, 1);
  EXPECT_NE(output.find("vessa-bundle: error: " + model.string()), std::string::npos) << output;
  EXPECT_NE(output.find("not a readable glTF file"), std::string::npos) << output;
}

// A plan of one or two small bundles in a scratch assets folder.
struct PlanFault {
  const char* name;
  const char* plan;
  // A part of the expected error text, looked for anywhere in it, so the path in front of it does
  // not matter.
  const char* message;
};

void PrintTo(const PlanFault& row, std::ostream* os) { *os << row.name; }

class BuildPlanFaults : public ::testing::TestWithParam<PlanFault> {};

TEST_P(BuildPlanFaults, AreRefusedWithTheirFault) {
  Scratch scratch;
  // Only the plan changes from row to row. The sources written below are the same each time, so
  // the outcome depends on the plan alone.
  WriteText(scratch.path() / "bundles.json", GetParam().plan);
  WriteText(scratch.path() / "pictures" / "dot.json", R"({"name": "dot", "width": 2, "height": 2, "fill": [1, 2, 3]})");
  WriteText(scratch.path() / "screens" / "a.json",
            R"({"name": "A", "components": [{"type": "Image", "resources": {"sprite": {"kind": "picture", "name": "dot"}}}]})");
  // The state plays a clip named "wave", which none of these sources provides, so a plan that
  // bundles this machine has to be refused.
  WriteText(scratch.path() / "animation" / "m.json",
            R"({"parameters": [], "defaultState": "Wave", "states": [{"name": "Wave", "clip": "wave"}], "transitions": []})");
  // A model of a single node without animations, for the row that asks for its clips.
  WriteText(scratch.path() / "avatar" / "still.gltf",
            R"({"asset": {"version": "2.0"}, "scenes": [{"nodes": [0]}], "nodes": [{"name": "Root"}]})");
  try {
    BundleBuilder(scratch.path().string()).Build();
    // FAIL records the failure and returns from the test, so a build that succeeds does not slip
    // past the checks in the handler.
    FAIL() << "built a faulty plan";
  } catch (const BuildError& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
  }
}

// The rows cover the plan's own form, its dependency graph and what its bundles hold. A bundle may
// not take the manifest's name, since both become files in one folder. In
// "PictureInAnotherBundle", "s" depends on "p" and "p" holds "dot", yet the plan is refused: a
// prefab's picture has to be in the same bundle as the prefab.
INSTANTIATE_TEST_SUITE_P(
    Plans, BuildPlanFaults,
    ::testing::Values(
        PlanFault{"MissingDependency", R"({"manifest": "Android", "bundles": [{"name": "a", "dependencies": ["b"]}]})",
                  "depends on \"b\", which is not listed"},
        PlanFault{"Cycle",
                  R"({"manifest": "Android", "bundles": [{"name": "a", "dependencies": ["b"]}, {"name": "b", "dependencies": ["a"]}]})",
                  "form a cycle"},
        PlanFault{"TwiceListed", R"({"manifest": "Android", "bundles": [{"name": "a"}, {"name": "a"}]})", "listed twice"},
        PlanFault{"ManifestName", R"({"manifest": "Android", "bundles": [{"name": "Android"}]})", "listed twice"},
        PlanFault{"PathAsName", R"({"manifest": "Android", "bundles": [{"name": "../a"}]})", "plain file name"},
        PlanFault{"UnknownMember", R"({"manifest": "Android", "bundles": [{"name": "a", "sounds": []}]})",
                  "unknown member \"sounds\""},
        PlanFault{"PictureInAnotherBundle",
                  R"({"manifest": "Android", "bundles": [{"name": "p", "pictures": ["pictures/dot.json"]},
                                                          {"name": "s", "dependencies": ["p"], "prefabs": ["screens/a.json"]}]})",
                  "names picture \"dot\", which bundle \"s\" does not hold"},
        PlanFault{"SameResourceTwice",
                  R"({"manifest": "Android", "bundles": [{"name": "p", "pictures": ["pictures/dot.json", "pictures/dot.json"]}]})",
                  "already holds a picture named \"dot\""},
        PlanFault{"MissingSource", R"({"manifest": "Android", "bundles": [{"name": "p", "prefabs": ["screens/none.json"]}]})",
                  "screens/none.json: cannot be read"},
        PlanFault{"MachinePlaysAClipItsBundleLacks",
                  R"({"manifest": "Android", "bundles": [{"name": "m", "stateMachines": ["animation/m.json"]}]})",
                  "state \"Wave\" names animation \"wave\", which bundle \"m\" does not hold"},
        PlanFault{"AnimationsOfAStillModel",
                  R"({"manifest": "Android", "bundles": [{"name": "m", "animations": ["avatar/still.gltf"]}]})",
                  "still.gltf: has no animations"},
        PlanFault{"NotJson", R"({"manifest": "Android", "bundles": [)", "not JSON"}),
    test::RowName());

// The accepted counterpart of the "PictureInAnotherBundle" row: the same picture and prefab build
// once a single bundle holds both.
TEST(BundleBuilder, APlanOfAPictureAndAPrefabNamingItBuildsWithTheManifestLast) {
  Scratch scratch;
  WriteText(scratch.path() / "bundles.json",
            R"({"manifest": "Index", "bundles": [{"name": "s", "dependencies": [], "pictures": ["pictures/dot.json"], "prefabs": ["screens/a.json"]}]})");
  WriteText(scratch.path() / "pictures" / "dot.json", R"({"name": "dot", "width": 2, "height": 2, "fill": [1, 2, 3]})");
  WriteText(scratch.path() / "screens" / "a.json",
            R"({"name": "A", "components": [{"type": "Image", "resources": {"sprite": {"kind": "picture", "name": "dot"}}}]})");
  const auto bundles = BundleBuilder(scratch.path().string()).Build();
  // One listed bundle plus the manifest makes two. The manifest takes its name from the plan, here
  // "Index".
  ASSERT_EQ(bundles.size(), 2u);
  EXPECT_EQ(bundles[0].name, "s");
  EXPECT_EQ(bundles[1].name, "Index");
}

TEST(BundleBuilder, PruningRemovesTheFilesOfAFormerPlanOnly) {
  Scratch scratch;
  const std::vector<bundle::BuiltBundle> bundles{{"a.prefab", {1, 2}}, {"Android", {3}}};
  WriteText(scratch.path() / "old.prefab", "former");
  // A folder inside the output folder, which pruning has to leave alone although no bundle bears
  // its name.
  WriteText(scratch.path() / "keep" / "note.txt", "a folder is not a bundle");
  BundleBuilder::Write(scratch.path().string(), bundles);
  // Prune returns the names it removed. It compares the folder with the list it is given, so it
  // needs the same bundles that were just written.
  EXPECT_EQ(BundleBuilder::Prune(scratch.path().string(), bundles), (std::vector<std::string>{"old.prefab"}));
  EXPECT_FALSE(fs::exists(scratch.path() / "old.prefab"));
  EXPECT_EQ(Bytes(scratch.path() / "a.prefab"), (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(Bytes(scratch.path() / "Android"), (std::vector<uint8_t>{3}));
  EXPECT_TRUE(fs::exists(scratch.path() / "keep" / "note.txt"));
}

}  // namespace
