// The bundle manager: bundles and their dependencies opened once each and in order, names from the
// manifest that would leave the bundle folder, dependency cycles, missing files and folders, the
// release log, and the frame task that loads one resource.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../avatar/AvatarBundles.h"
#include "assets/ABManager.h"
#include "platform/Component.h"
#include "platform/RuntimeSettings.h"
#include "platform/assets/AssetBundle.h"
#include "support/LogCapture.h"
#include "support/RowName.h"
#include "support/TestEngine.h"

namespace {

using avatar_test::BundleFolder;
using avatar_test::NodeJ;
using Tool::Util::ABManager;

// Owns the frame tasks of a test.
struct TaskOwner : engine::Component {};

struct Loaded {
  std::shared_ptr<const engine::Asset> obj;
  std::string abName, resName;
};

struct BundleManager : ::testing::Test {
  test::TestEngine t;
  test::LogCapture log;
  BundleFolder folder{"manager"};
  // Paths handed to the opener, in order.
  std::vector<std::string> paths;
  TaskOwner* owner = nullptr;
  std::vector<Loaded> loaded;

  void SetUp() override { UseFolder(folder.path().string()); }

  void UseFolder(std::optional<std::string> dir) {
    engine::RuntimeSettingsData settings;
    settings.streamingAssetsDir = std::move(dir);
    engine::RuntimeSettings::Set(settings);
    manager().SetOpener([this](const std::string& path) {
      paths.push_back(path);
      return engine::AssetBundle::Open(path);
    });
    owner = t.engine().CreateNode("owner")->AddComponent<TaskOwner>();
  }
  static ABManager& manager() { return ABManager::Instance(); }
  // File names opened, in order.
  std::vector<std::string> Opened() const {
    std::vector<std::string> names;
    for (const auto& p : paths) names.push_back(std::filesystem::path(p).filename().string());
    return names;
  }
  void Prefabs(const std::string& bundle, const std::vector<std::string>& names) const {
    std::vector<std::pair<std::string, avatar_test::json::object>> prefabs;
    for (const auto& n : names) prefabs.emplace_back(n, NodeJ(n));
    folder.WritePrefabs(bundle, prefabs);
  }
  void Load(ABManager::Bundle ab, const std::string& abName, const std::string& resName, engine::AssetKind kind) {
    owner->StartTask(ABManager::LoadRes(std::move(ab), abName, resName, kind,
                                        [this](std::shared_ptr<const engine::Asset> obj, const std::string& a,
                                               const std::string& r) { loaded.push_back({obj, a, r}); }));
  }
};

TEST_F(BundleManager, DependenciesOpenFirstAndEveryFileOpensOnce) {
  folder.WriteManifest({{"a.prefab", {"dep1.x", "dep2.x"}}, {"b.prefab", {"dep2.x", "dep3.x"}}, {"dep1.x", {"dep3.x"}}});
  for (const char* name : {"a.prefab", "b.prefab", "dep1.x", "dep2.x", "dep3.x"}) Prefabs(name, {"r"});

  ABManager::Bundle a = manager().LoadABPackage("a.prefab");
  ASSERT_TRUE(a);
  EXPECT_EQ(Opened(), (std::vector<std::string>{"Android", "dep1.x", "dep3.x", "dep2.x", "a.prefab"}));
  EXPECT_EQ(manager().LoadABPackage("a.prefab"), a) << "the cached bundle";
  EXPECT_EQ(Opened().size(), 5u);
  ASSERT_TRUE(manager().LoadABPackage("b.prefab"));
  EXPECT_EQ(Opened().back(), "b.prefab") << "dependencies already open are shared";
  EXPECT_EQ(Opened().size(), 6u);
  for (const auto& p : paths) EXPECT_EQ(std::filesystem::path(p).parent_path(), folder.path());
}

TEST_F(BundleManager, DependencyCyclesEnd) {
  folder.WriteManifest({{"a.prefab", {"b.prefab", "a.prefab"}}, {"b.prefab", {"c.prefab", "a.prefab"}},
                        {"c.prefab", {"b.prefab"}}});
  for (const char* name : {"a.prefab", "b.prefab", "c.prefab"}) Prefabs(name, {"r"});
  ASSERT_TRUE(manager().LoadABPackage("a.prefab"));
  EXPECT_EQ(Opened(), (std::vector<std::string>{"Android", "b.prefab", "c.prefab", "a.prefab"}));
  ASSERT_TRUE(manager().LoadABPackage("c.prefab"));
  EXPECT_EQ(Opened().size(), 4u);
}

// A dependency name from the manifest that is not one plain file name of the folder.
struct NameRow {
  const char* name;
  std::string dependency;
};

void PrintTo(const NameRow& row, std::ostream* os) { *os << row.name; }

class OutsideName : public BundleManager, public ::testing::WithParamInterface<NameRow> {};

TEST_P(OutsideName, IsLoggedAndSkippedAndTheBundleStillOpens) {
  const std::string& bad = GetParam().dependency;
  // A file where the name points, so a loader that followed it would find something to open.
  std::filesystem::create_directories(folder.path() / "sub");
  Prefabs("sub/inner.x", {"r"});
  folder.WriteManifest({{"a.prefab", {"ok.x", bad}}});
  Prefabs("a.prefab", {"r"});
  Prefabs("ok.x", {"r"});

  EXPECT_TRUE(manager().LoadABPackage("a.prefab"));
  EXPECT_EQ(Opened(), (std::vector<std::string>{"Android", "ok.x", "a.prefab"}));
  for (const auto& p : paths) EXPECT_EQ(std::filesystem::path(p).parent_path(), folder.path()) << p;
  EXPECT_EQ(log.Count("names a dependency outside the bundle folder: " + bad), 1u);
  EXPECT_FALSE(manager().AbCache().contains(bad));

  // Asked for by name, it is refused the same way.
  EXPECT_FALSE(manager().LoadABPackage(bad));
  EXPECT_FALSE(manager().AbCache().contains(bad));
  EXPECT_EQ(Opened().size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Rows, OutsideName,
                         ::testing::Values(NameRow{"Parent", "../outside.x"}, NameRow{"Absolute", "/tmp/outside.x"},
                                           NameRow{"Subfolder", "sub/inner.x"}, NameRow{"Backslash", "sub\\inner.x"},
                                           NameRow{"DotDot", ".."}, NameRow{"Dot", "."}, NameRow{"Empty", ""},
                                           NameRow{"Nul", std::string("ok.x\0../x", 9)}),
                         test::RowName());

TEST_F(BundleManager, AFileThatCannotBeOpenedLeavesAnEmptyEntryThatLaterRequestsGet) {
  folder.WriteManifest({});
  EXPECT_FALSE(manager().LoadABPackage("missing.prefab"));
  ASSERT_TRUE(manager().AbCache().contains("missing.prefab"));
  EXPECT_FALSE(manager().AbCache().at("missing.prefab"));
  EXPECT_FALSE(manager().LoadABPackage("missing.prefab"));
  EXPECT_EQ(Opened(), (std::vector<std::string>{"Android", "missing.prefab"}));
}

TEST_F(BundleManager, WithoutAManifestBundlesOpenWithoutDependenciesAndItIsReportedOnce) {
  Prefabs("a.prefab", {"r"});
  Prefabs("b.prefab", {"r"});
  EXPECT_TRUE(manager().LoadABPackage("a.prefab"));
  EXPECT_TRUE(manager().LoadABPackage("b.prefab"));
  EXPECT_EQ(Opened(), (std::vector<std::string>{"Android", "a.prefab", "b.prefab"}));
  EXPECT_EQ(log.Count("asset bundle manifest Android cannot be opened"), 1u);
}

TEST_F(BundleManager, AMissingDependencyLeavesAnEmptyEntryAndTheBundleStillOpens) {
  folder.WriteManifest({{"a.prefab", {"gone.x", "dep.x"}}});
  Prefabs("a.prefab", {"r"});
  Prefabs("dep.x", {"r"});
  EXPECT_TRUE(manager().LoadABPackage("a.prefab"));
  EXPECT_EQ(Opened(), (std::vector<std::string>{"Android", "gone.x", "dep.x", "a.prefab"}));
  ASSERT_TRUE(manager().AbCache().contains("gone.x"));
  EXPECT_FALSE(manager().AbCache().at("gone.x"));
  EXPECT_TRUE(manager().AbCache().at("dep.x"));
}

TEST_F(BundleManager, AManifestBundleWithoutAReadableManifestIsReportedOnce) {
  engine::BundleWriter w;
  w.AddText("AssetBundleManifest", engine::AssetKind::Manifest, R"({"bundles":[1,2]})");
  folder.Write("Android", w);
  Prefabs("a.prefab", {"r"});
  EXPECT_TRUE(manager().LoadABPackage("a.prefab"));
  EXPECT_TRUE(manager().LoadABPackage("a.prefab"));
  EXPECT_EQ(Opened(), (std::vector<std::string>{"Android", "a.prefab"}));
  EXPECT_EQ(log.Count("holds no readable manifest"), 1u);
}

TEST(BundleManagerWithoutFolder, EveryBundleIsEmptyAndThatIsLoggedOnce) {
  test::TestEngine t;
  test::LogCapture log;
  engine::RuntimeSettings::Set({});
  std::vector<std::string> paths;
  ABManager::Instance().SetOpener([&paths](const std::string& path) {
    paths.push_back(path);
    return engine::AssetBundle::Open(path);
  });
  for (const char* name : {"bg.prefab", "uiforms.uiprefab", "bg.prefab"}) EXPECT_FALSE(ABManager::Instance().LoadABPackage(name));
  EXPECT_TRUE(paths.empty());
  EXPECT_EQ(log.Count("streaming assets folder is not set"), 1u);
}

TEST_F(BundleManager, UnLoadLogsTheNameFollowedByTheCountLeftAndAnUnknownNameLogsNothing) {
  folder.WriteManifest({{"a.prefab", {"dep.x"}}});
  Prefabs("a.prefab", {"r"});
  Prefabs("b.prefab", {"r"});
  Prefabs("dep.x", {"r"});
  ABManager::Bundle a = manager().LoadABPackage("a.prefab");
  ASSERT_TRUE(manager().LoadABPackage("b.prefab"));
  auto prefab = std::dynamic_pointer_cast<const engine::Prefab>(a->LoadNow("r", engine::AssetKind::Prefab));
  ASSERT_TRUE(prefab);
  engine::Node* built = prefab->Instantiate(t.engine());
  log.Clear();

  manager().UnLoad("nothing.prefab");
  EXPECT_TRUE(log.lines().empty());
  manager().UnLoad("a.prefab");
  EXPECT_EQ(log.lines(), std::vector<std::string>{"a.prefab2"});
  EXPECT_TRUE(manager().AbCache().contains("dep.x")) << "its dependency stays";
  EXPECT_TRUE(a->unloaded());
  manager().UnLoad("a.prefab");
  manager().UnLoad("b.prefab");
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"a.prefab2", "b.prefab1"}));
  EXPECT_EQ(t.engine().FindRoot("r"), built) << "what was built from a released bundle stays";
  EXPECT_TRUE(prefab->Instantiate(t.engine())) << "and so does what was decoded";
}

TEST_F(BundleManager, UnLoadAllReleasesEverythingAndTheNextRequestOpensAgain) {
  folder.WriteManifest({{"a.prefab", {"dep.x"}}});
  Prefabs("a.prefab", {"r"});
  Prefabs("dep.x", {"r"});
  ABManager::Bundle a = manager().LoadABPackage("a.prefab");
  ABManager::Bundle dep = manager().AbCache().at("dep.x");
  manager().UnLoadAll();
  EXPECT_TRUE(manager().AbCache().empty());
  EXPECT_TRUE(a->unloaded());
  EXPECT_TRUE(dep->unloaded());
  paths.clear();
  EXPECT_TRUE(manager().LoadABPackage("a.prefab"));
  EXPECT_EQ(Opened(), (std::vector<std::string>{"Android", "dep.x", "a.prefab"}));
}

// One resource load, and what the handler is called with.
struct LoadRow {
  const char* name;
  const char* resName;
  engine::AssetKind kind;
  bool releaseWhileLoading;  // the bundle is released after the request, before the load completes
  bool delivered;            // the handler gets a resource (else an empty one)
};

void PrintTo(const LoadRow& row, std::ostream* os) { *os << row.name; }

class LoadRes : public BundleManager, public ::testing::WithParamInterface<LoadRow> {};

TEST_P(LoadRes, CallsTheHandlerOnceOnALaterFrame) {
  const auto& row = GetParam();
  folder.WriteManifest({});
  Prefabs("a.prefab", {"screen"});
  ABManager::Bundle ab = manager().LoadABPackage("a.prefab");
  ASSERT_TRUE(ab);
  Load(ab, "a.prefab", row.resName, row.kind);
  ab.reset();  // the task holds the bundle from here on
  if (row.releaseWhileLoading) manager().UnLoad("a.prefab");
  EXPECT_TRUE(loaded.empty()) << "not in the requesting frame";
  t.Frame();
  t.Frame();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].abName, "a.prefab");
  EXPECT_EQ(loaded[0].resName, row.resName);
  EXPECT_EQ(static_cast<bool>(loaded[0].obj), row.delivered);
  if (row.delivered) {
    EXPECT_EQ(loaded[0].obj->name(), row.resName);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LoadRes,
    ::testing::Values(LoadRow{"Present", "screen", engine::AssetKind::Prefab, false, true},
                      LoadRow{"ReleasedWhileLoading", "screen", engine::AssetKind::Prefab, true, true},
                      LoadRow{"Missing", "other", engine::AssetKind::Prefab, false, false},
                      LoadRow{"OfAnotherKind", "screen", engine::AssetKind::AudioClip, false, false}),
    test::RowName());

TEST_F(BundleManager, AnEmptyBundleEndsTheLoadWithoutAHandlerCall) {
  folder.WriteManifest({});
  ABManager::Bundle ab = manager().LoadABPackage("missing.prefab");
  Load(ab, "missing.prefab", "r", engine::AssetKind::Prefab);
  t.Frame();
  t.Frame();
  EXPECT_TRUE(loaded.empty());
  EXPECT_EQ(t.engine().tasks().size(), 0u);
}

TEST_F(BundleManager, ALoadEndsWithItsOwner) {
  folder.WriteManifest({});
  Prefabs("a.prefab", {"r"});
  Load(manager().LoadABPackage("a.prefab"), "a.prefab", "r", engine::AssetKind::Prefab);
  t.engine().Destroy(owner->node());
  t.Frame();
  t.Frame();
  EXPECT_TRUE(loaded.empty());
}

}  // namespace
