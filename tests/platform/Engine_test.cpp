// Component lifecycle order, activation and the deferred destroy of the engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/Handle.h"
#include "platform/Node.h"
#include "platform/Task.h"
#include "Probe.h"
#include "support/RowName.h"
#include "support/TestEngine.h"

namespace {

using coretest::Fixed;
using coretest::Journal;
using coretest::Probe;
using engine::Component;
using engine::Handle;
using engine::NextFrame;
using engine::Node;
using engine::Task;

class EngineTest : public ::testing::Test {
 protected:
  engine::Engine& engine() { return te.engine(); }
  Probe* AddProbe(Node* node, std::string label) { return node->AddComponent<Probe>(&journal, std::move(label)); }

  // The journal outlives the engine: components note their destruction at shutdown.
  Journal journal;
  test::TestEngine te;
};

// ---- Lifecycle order ----

TEST_F(EngineTest, CallbacksRunInLifecycleOrderOnAnActiveNode) {
  Node* node = engine().CreateNode("n");
  AddProbe(node, "a");
  EXPECT_EQ(journal.Take(), "a.Awake a.OnEnable") << "Awake and OnEnable run inside AddComponent";
  te.Advance(0.1);
  EXPECT_EQ(journal.Take(), "a.Start a.Update");
  te.Advance(0.1);
  EXPECT_EQ(journal.Take(), "a.Update");
  te.Advance(0.1);
  EXPECT_EQ(journal.Take(), "a.Update");
  engine().Destroy(node);
  te.Advance(0.1);
  EXPECT_EQ(journal.Take(), "a.OnDisable a.OnDestroy") << "a component on its way out no longer updates";
  te.Advance(0.1);
  EXPECT_EQ(journal.Take(), "");
}

TEST_F(EngineTest, ComponentAddedDuringUpdateStartsOnTheNextFrame) {
  Node* node = engine().CreateNode("n");
  Probe* a = AddProbe(node, "a");
  a->onUpdate = [&](Probe& self) {
    self.onUpdate = {};
    AddProbe(self.node(), "b");
  };
  journal.Clear();
  te.Advance(0.1);
  EXPECT_EQ(journal.Take(), "a.Start a.Update b.Awake b.OnEnable");
  te.Advance(0.1);
  EXPECT_EQ(journal.Take(), "b.Start a.Update b.Update");
}

TEST_F(EngineTest, ComponentAddedDuringStartOfAnotherStartsBeforeItsFirstUpdate) {
  Node* node = engine().CreateNode("n");
  Probe* a = AddProbe(node, "a");
  a->onStart = [&](Probe& self) { AddProbe(self.node(), "b"); };
  te.Advance(0.1);
  te.Advance(0.1);
  const std::string all = journal.Joined();
  ASSERT_NE(all.find("b.Start"), std::string::npos) << all;
  EXPECT_LT(all.find("b.Start"), all.find("b.Update")) << all;
  EXPECT_EQ(journal.Count("b.Awake"), 1u);
}

TEST_F(EngineTest, ComponentOnAnInactiveNodeWakesOnceWhenTheNodeBecomesActive) {
  Node* node = engine().CreateNode("n");
  node->SetActive(false);
  AddProbe(node, "a");
  te.Advance(0.1);
  EXPECT_EQ(journal.Take(), "") << "nothing runs on an inactive node";
  node->SetActive(true);
  EXPECT_EQ(journal.Take(), "a.Awake a.OnEnable");
  te.Advance(0.1);
  EXPECT_EQ(journal.Take(), "a.Start a.Update");
  node->SetActive(false);
  EXPECT_EQ(journal.Take(), "a.OnDisable");
  te.Advance(0.1);
  EXPECT_EQ(journal.Take(), "");
  node->SetActive(true);
  EXPECT_EQ(journal.Take(), "a.OnEnable") << "Awake runs once only";
  te.Advance(0.1);
  EXPECT_EQ(journal.Take(), "a.Update") << "Start runs once only";
}

TEST_F(EngineTest, ComponentUnderAnInactiveParentWakesWhenTheParentBecomesActive) {
  Node* parent = engine().CreateNode("p");
  parent->SetActive(false);
  Node* child = engine().CreateNode("c", parent);
  AddProbe(child, "c");
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_TRUE(child->activeSelf());
  te.Advance(0.1);
  EXPECT_EQ(journal.Take(), "");
  parent->SetActive(true);
  EXPECT_EQ(journal.Take(), "c.Awake c.OnEnable");
}

TEST_F(EngineTest, DeactivatingAParentDisablesAndStopsTheWholeSubtree) {
  Node* parent = engine().CreateNode("p");
  Node* child = engine().CreateNode("c", parent);
  Node* grandchild = engine().CreateNode("g", child);
  AddProbe(parent, "p");
  AddProbe(child, "c");
  AddProbe(grandchild, "g");
  te.Advance(0.1);
  journal.Clear();

  parent->SetActive(false);
  EXPECT_EQ(journal.Take(), "p.OnDisable c.OnDisable g.OnDisable");
  EXPECT_FALSE(grandchild->activeInHierarchy());
  EXPECT_TRUE(grandchild->activeSelf());
  te.Advance(0.1);
  EXPECT_EQ(journal.Take(), "");

  parent->SetActive(true);
  EXPECT_EQ(journal.Take(), "p.OnEnable c.OnEnable g.OnEnable");
  te.Advance(0.1);
  EXPECT_EQ(journal.Take(), "p.Update c.Update g.Update");
}

// Which components of a parent/child pair update for each combination of their own active flags.
struct ActivationCase {
  const char* name;
  bool parentActive;
  bool childActive;
  const char* updates;
};

class ActivationTable : public EngineTest, public ::testing::WithParamInterface<ActivationCase> {};

TEST_P(ActivationTable, OnlyComponentsActiveInTheHierarchyUpdate) {
  const auto& c = GetParam();
  Node* parent = engine().CreateNode("p");
  Node* child = engine().CreateNode("c", parent);
  AddProbe(parent, "p");
  AddProbe(child, "c");
  child->SetActive(c.childActive);
  parent->SetActive(c.parentActive);
  te.Advance(0.1);
  journal.Clear();
  te.Advance(0.1);
  EXPECT_EQ(journal.Take(), c.updates);
  EXPECT_EQ(child->activeInHierarchy(), c.parentActive && c.childActive);
}

INSTANTIATE_TEST_SUITE_P(Flags, ActivationTable,
                         ::testing::Values(ActivationCase{"BothActive", true, true, "p.Update c.Update"},
                                           ActivationCase{"ChildInactive", true, false, "p.Update"},
                                           ActivationCase{"ParentInactive", false, true, ""},
                                           ActivationCase{"BothInactive", false, false, ""}),
                         test::RowName());

TEST_F(EngineTest, ReactivatingAParentLeavesASelfInactiveChildInactive) {
  Node* parent = engine().CreateNode("p");
  Node* child = engine().CreateNode("c", parent);
  AddProbe(child, "c");
  child->SetActive(false);
  parent->SetActive(false);
  journal.Clear();
  parent->SetActive(true);
  EXPECT_EQ(journal.Take(), "");
  EXPECT_FALSE(child->activeInHierarchy());
}

TEST_F(EngineTest, DisabledComponentSkipsStartAndUpdateUntilEnabled) {
  Node* node = engine().CreateNode("n");
  Probe* a = AddProbe(node, "a");
  AddProbe(node, "b");
  a->enabled = false;
  te.Advance(0.1);
  EXPECT_EQ(journal.Take(), "a.Awake a.OnEnable b.Awake b.OnEnable b.Start b.Update");
  a->enabled = true;
  te.Advance(0.1);
  EXPECT_EQ(journal.Take(), "a.Start a.Update b.Update");
}

TEST_F(EngineTest, ReparentingUnderAnInactiveNodeDisablesAndBackEnables) {
  Node* hidden = engine().CreateNode("hidden");
  hidden->SetActive(false);
  Node* node = engine().CreateNode("n");
  AddProbe(node, "a");
  journal.Clear();
  node->SetParent(hidden);
  EXPECT_EQ(journal.Take(), "a.OnDisable");
  EXPECT_EQ(hidden->Find("n"), node);
  node->SetParent(nullptr);
  EXPECT_EQ(journal.Take(), "a.OnEnable");
  EXPECT_EQ(engine().FindRoot("n"), node);
}

TEST_F(EngineTest, PauseAndQuitReachEveryAwakeComponent) {
  Node* node = engine().CreateNode("n");
  AddProbe(node, "a");
  Node* asleep = engine().CreateNode("s");
  asleep->SetActive(false);
  AddProbe(asleep, "s");
  journal.Clear();
  engine().SetPaused(true);
  engine().SetPaused(false);
  EXPECT_EQ(journal.Take(), "a.Pause a.Resume");
  engine().Shutdown();
  EXPECT_EQ(journal.Take(), "a.Quit a.OnDisable a.OnDestroy");
  EXPECT_EQ(engine().rootCount(), 0u);
  EXPECT_EQ(engine().componentCount(), 0u);
}

// ---- Deferred destroy ----

TEST_F(EngineTest, DestroyDuringAFrameReadsAsGoneAtOnceAndTearsDownAtTheEndOfThatFrame) {
  Node* node = engine().CreateNode("n");
  Node* child = engine().CreateNode("c", node);
  Probe* a = AddProbe(node, "a");
  AddProbe(node, "b");
  AddProbe(child, "c");
  Probe* other = AddProbe(engine().CreateNode("o"), "o");
  Handle<Node> nodeHandle(node);
  Handle<Node> childHandle(child);
  Handle<Probe> childProbe(child->GetComponent<Probe>());
  te.Advance(0.1);
  journal.Clear();

  bool nodeSeen = true, childSeen = true, childProbeSeen = true;
  a->onUpdate = [&](Probe& self) { self.engine().Destroy(self.node()); };
  // A component updating later in the same frame already sees the node, its child and their
  // components as gone; the siblings and the child no longer update.
  other->onUpdate = [&](Probe&) {
    nodeSeen = static_cast<bool>(nodeHandle);
    childSeen = static_cast<bool>(childHandle);
    childProbeSeen = static_cast<bool>(childProbe);
  };
  te.Advance(0.1);
  EXPECT_FALSE(nodeSeen);
  EXPECT_FALSE(childSeen);
  EXPECT_FALSE(childProbeSeen);
  EXPECT_EQ(journal.Take(), "a.Update o.Update a.OnDisable a.OnDestroy b.OnDisable b.OnDestroy "
                            "c.OnDisable c.OnDestroy");
  EXPECT_FALSE(nodeHandle);
  EXPECT_FALSE(childHandle) << "a handle to a child reads empty once its parent is destroyed";
  EXPECT_EQ(engine().rootCount(), 1u);
  EXPECT_EQ(engine().componentCount(), 1u);
  te.Advance(0.1);
  EXPECT_EQ(journal.Take(), "o.Update");
}

TEST_F(EngineTest, DestroyOutsideAFrameReadsAsGoneAtOnceAndTearsDownAtTheEndOfTheNextFrame) {
  Node* node = engine().CreateNode("n");
  AddProbe(node, "a");
  Handle<Node> handle(node);
  Handle<Component> component(node->GetComponent<Probe>());
  journal.Clear();
  engine().Destroy(node);
  EXPECT_FALSE(handle);
  EXPECT_FALSE(component);
  EXPECT_TRUE(node->IsDestroyQueued());
  EXPECT_EQ(engine().rootCount(), 1u) << "the node stays in memory until the end of the next frame";
  EXPECT_EQ(journal.Take(), "") << "the teardown callbacks are deferred";
  te.Advance(0.1);
  EXPECT_EQ(journal.Take(), "a.OnDisable a.OnDestroy") << "never started, so no Start and no Update";
  EXPECT_EQ(engine().rootCount(), 0u);
}

// What stops at once when a destroy is queued, for each kind of request: the objects that go read as
// gone through every handle, get no Start, Update, pause or quit, and their tasks stop resuming; the
// teardown (OnDisable, OnDestroy) still runs once at the end of the frame; what stays runs on.
struct QueuedDestroyCase {
  const char* name;
  const char* request;  // "parent", "child" or "component" (the child's probe)
  const char* gone;     // the labels that read as gone, of "p" (parent's probe) and "c" (child's)
};

class QueuedDestroyTable : public EngineTest, public ::testing::WithParamInterface<QueuedDestroyCase> {};

TEST_P(QueuedDestroyTable, WhatGoesStopsAtOnceAndIsTornDownAtTheEndOfTheFrame) {
  const auto& row = GetParam();
  Node* parent = engine().CreateNode("p");
  Node* child = engine().CreateNode("c", parent);
  Probe* p = AddProbe(parent, "p");
  Probe* c = AddProbe(child, "c");
  // Not yet started: the destroy comes before the first frame, so Start is the first thing it stops.
  Handle<Probe> handles[] = {Handle<Probe>(p), Handle<Probe>(c)};
  const std::string labels[] = {"p", "c"};
  int resumed[] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    handles[i]->StartTask([](int& count) -> Task {
      for (;;) {
        co_await NextFrame();
        ++count;
      }
    }(resumed[i]));
  }
  const std::string request = row.request;
  if (request == "parent") engine().Destroy(parent);
  if (request == "child") engine().Destroy(child);
  if (request == "component") engine().Destroy(c);
  const std::string gone = row.gone;
  for (int i = 0; i < 2; ++i) {
    const bool goes = gone.find(labels[i]) != std::string::npos;
    EXPECT_EQ(static_cast<bool>(handles[i]), !goes) << labels[i];
    EXPECT_EQ(Handle<Component>(handles[i]) == nullptr, goes) << labels[i];
  }
  EXPECT_EQ(static_cast<bool>(Handle<Node>(child)), request != "parent" && request != "child");
  journal.Clear();
  engine().SetPaused(true);
  te.Advance(0.1);
  engine().Shutdown();
  const std::string all = journal.Joined();
  for (int i = 0; i < 2; ++i) {
    const std::string& l = labels[i];
    const bool goes = gone.find(l) != std::string::npos;
    for (const char* stopped : {".Pause", ".Start", ".Update", ".Quit"}) {
      EXPECT_EQ(journal.Count(l + stopped), goes ? 0u : 1u) << l << stopped << " in " << all;
    }
    EXPECT_EQ(resumed[i], goes ? 0 : 1) << l;
    EXPECT_EQ(journal.Count(l + ".OnDestroy"), 1u) << all;
  }
}

INSTANTIATE_TEST_SUITE_P(Requests, QueuedDestroyTable,
                         ::testing::Values(QueuedDestroyCase{"Parent", "parent", "p c"},
                                           QueuedDestroyCase{"Child", "child", "c"},
                                           QueuedDestroyCase{"Component", "component", "c"}),
                         test::RowName());

// A node that joins a subtree on its way out goes with it; one that leaves such a subtree before
// the end of the frame still goes, on its own.
TEST_F(EngineTest, NodesJoiningOrLeavingAQueuedSubtreeKeepItsFate) {
  Node* doomed = engine().CreateNode("doomed");
  Node* leaving = engine().CreateNode("leaving", doomed);
  Node* stays = engine().CreateNode("stays");
  Node* joining = engine().CreateNode("joining");
  AddProbe(leaving, "l");
  AddProbe(joining, "j");
  engine().Destroy(doomed);
  leaving->SetParent(stays);
  joining->SetParent(doomed);
  Handle<Node> created(engine().CreateNode("created", doomed));
  Handle<Probe> added(AddProbe(stays, "s"));
  Handle<Probe> addedToDoomed(AddProbe(doomed, "d"));
  EXPECT_FALSE(Handle<Node>(leaving)) << "still on its way out after leaving the subtree";
  EXPECT_FALSE(Handle<Node>(joining));
  EXPECT_FALSE(created);
  EXPECT_FALSE(addedToDoomed);
  EXPECT_TRUE(added);
  journal.Clear();
  te.Advance(0.1);
  EXPECT_EQ(journal.Count("l.OnDestroy"), 1u);
  EXPECT_EQ(journal.Count("j.OnDestroy"), 1u);
  EXPECT_EQ(journal.Count("d.OnDestroy"), 1u);
  EXPECT_EQ(journal.Count("j.Update") + journal.Count("l.Update") + journal.Count("d.Update"), 0u);
  EXPECT_EQ(engine().rootCount(), 1u);
  EXPECT_EQ(engine().FindRoot("stays"), stays);
  EXPECT_EQ(stays->childCount(), 0u);
  EXPECT_EQ(engine().componentCount(), 1u);
}

// Work that holds a handle (here a task of another component, which resumes after every Update)
// finds the object gone in the frame its destroy was asked for, not one frame later.
TEST_F(EngineTest, AHandleHeldByATaskReadsEmptyInTheFrameOfTheRequest) {
  Node* target = engine().CreateNode("t");
  Probe* t = AddProbe(target, "t");
  Probe* watcher = AddProbe(engine().CreateNode("w"), "w");
  int used = 0;
  watcher->StartTask([](Handle<Probe> h, int& count) -> Task {
    for (;;) {
      co_await NextFrame();
      if (h) ++count;
    }
  }(Handle<Probe>(t), used));
  te.Advance(0.1);
  ASSERT_EQ(used, 1);
  t->onUpdate = [](Probe& self) { self.engine().Destroy(self.node()); };
  te.Advance(0.1);
  EXPECT_EQ(used, 1) << "the task resumed after the destroy request and found the target gone";
  EXPECT_EQ(journal.Count("t.OnDestroy"), 1u);
}

TEST_F(EngineTest, DestroyingTheSameNodeInLaterFramesIsHarmless) {
  Node* node = engine().CreateNode("n");
  AddProbe(node, "a");
  Handle<Node> handle(node);
  engine().Destroy(node);
  engine().Destroy(node);
  te.Advance(0.1);
  EXPECT_FALSE(handle);
  engine().Destroy(handle.get());  // an empty handle hands in nullptr
  te.Advance(0.1);
  EXPECT_EQ(journal.Count("a.OnDestroy"), 1u);
}

TEST_F(EngineTest, DestroyRequestedInsideOnDestroyAlsoRuns) {
  Node* first = engine().CreateNode("first");
  Node* second = engine().CreateNode("second");
  Node* third = engine().CreateNode("third");
  Probe* a = AddProbe(first, "a");
  Probe* b = AddProbe(second, "b");
  AddProbe(third, "c");
  a->onDestroy = [&](Probe& self) { self.engine().Destroy(second); };
  b->onDestroy = [&](Probe& self) { self.engine().Destroy(third); };
  te.Advance(0.1);
  journal.Clear();
  engine().Destroy(first);
  te.Advance(0.1);
  EXPECT_EQ(journal.Take(),
            "b.Update c.Update a.OnDisable a.OnDestroy b.OnDisable b.OnDestroy c.OnDisable c.OnDestroy");
  EXPECT_EQ(engine().rootCount(), 0u);
}

TEST_F(EngineTest, OnDestroyThatDestroysItsOwnNodeAgainRunsOnce) {
  Node* node = engine().CreateNode("n");
  Probe* a = AddProbe(node, "a");
  a->onDestroy = [](Probe& self) {
    self.engine().Destroy(self.node());
    self.engine().Destroy(&self);
  };
  engine().Destroy(node);
  te.Advance(0.1);
  EXPECT_EQ(journal.Count("a.OnDestroy"), 1u);
  EXPECT_EQ(engine().rootCount(), 0u);
}

TEST_F(EngineTest, OnDisableThatDestroysItsNodeAtOnceDuringADestroyEndsEachComponentOnce) {
  Node* node = engine().CreateNode("n");
  Probe* a = AddProbe(node, "a");
  AddProbe(node, "b");
  a->onDisable = [](Probe& self) { self.engine().DestroyImmediate(self.node()); };
  engine().Destroy(node);
  te.Advance(0.1);
  EXPECT_EQ(journal.Count("a.OnDestroy"), 1u);
  EXPECT_EQ(journal.Count("b.OnDestroy"), 1u);
  EXPECT_EQ(engine().rootCount(), 0u);
  EXPECT_EQ(engine().componentCount(), 0u);
}

TEST_F(EngineTest, DestroyingAComponentLeavesItsNodeAndSiblings) {
  Node* node = engine().CreateNode("n");
  Probe* a = AddProbe(node, "a");
  AddProbe(node, "b");
  Handle<Probe> handle(a);
  te.Advance(0.1);
  journal.Clear();
  a->onUpdate = [](Probe& self) { self.engine().Destroy(&self); };
  te.Advance(0.1);
  EXPECT_EQ(journal.Take(), "a.Update b.Update a.OnDisable a.OnDestroy");
  EXPECT_FALSE(handle);
  EXPECT_EQ(node->componentCount(), 1u);
  EXPECT_EQ(node->GetComponent<Probe>()->label, "b");
  te.Advance(0.1);
  EXPECT_EQ(journal.Take(), "b.Update");
}

TEST_F(EngineTest, ImmediateDestroyInsideUpdateSkipsTheDestroyedComponents) {
  Node* first = engine().CreateNode("first");
  Node* second = engine().CreateNode("second");
  Probe* a = AddProbe(first, "a");
  AddProbe(second, "b");
  te.Advance(0.1);
  journal.Clear();
  a->onUpdate = [&](Probe& self) { self.engine().DestroyImmediate(second); };
  te.Advance(0.1);
  EXPECT_EQ(journal.Take(), "a.Update b.OnDisable b.OnDestroy");
  EXPECT_EQ(engine().rootCount(), 1u);
}

TEST_F(EngineTest, ComponentOnANeverActiveNodeGetsNoDestroyCallbacks) {
  Node* node = engine().CreateNode("n");
  node->SetActive(false);
  AddProbe(node, "a");
  engine().Destroy(node);
  te.Advance(0.1);
  EXPECT_EQ(journal.Take(), "");
  EXPECT_EQ(engine().componentCount(), 0u);
}

TEST_F(EngineTest, UnloadSceneKeepsOnlyTheSurvivingRoots) {
  Node* kept = engine().CreateNode("kept");
  kept->dontDestroyOnLoad = true;
  Node* gone = engine().CreateNode("gone");
  engine().CreateNode("child", gone);
  AddProbe(kept, "k");
  AddProbe(gone, "g");
  journal.Clear();
  engine().UnloadScene();
  EXPECT_EQ(journal.Take(), "g.OnDisable g.OnDestroy");
  EXPECT_EQ(engine().rootCount(), 1u);
  EXPECT_EQ(engine().FindRoot("kept"), kept);
  EXPECT_EQ(engine().FindRoot("gone"), nullptr);
}

TEST_F(EngineTest, FindWalksChildNamesAndNothingElse) {
  Node* root = engine().CreateNode("root");
  Node* a = engine().CreateNode("a", root);
  Node* b = engine().CreateNode("b", a);
  Node* c = engine().CreateNode("c", b);
  struct Row {
    const char* path;
    Node* expected;
  };
  const Row rows[] = {{"a", a}, {"a/b", b}, {"a/b/c", c}, {"", root}, {"b", nullptr},
                      {"a/c", nullptr}, {"a/b/c/d", nullptr}, {"a//b", nullptr}, {"root", nullptr}};
  for (const auto& row : rows) EXPECT_EQ(root->Find(row.path), row.expected) << row.path;
}

TEST_F(EngineTest, WorldTransformComposesParentRotationScaleAndPosition) {
  Node* parent = engine().CreateNode("p");
  parent->localPosition = {10, 0, 0};
  parent->localRotation = engine::Quat::Euler(0, 90, 0);
  parent->localScale = {2, 2, 2};
  Node* child = engine().CreateNode("c", parent);
  child->localPosition = {0, 0, 1};
  const engine::Vec3 world = child->WorldPosition();
  // Rotating +z by 90 degrees about y gives +x; the parent's scale doubles it.
  EXPECT_NEAR(world.x, 12, 1e-5);
  EXPECT_NEAR(world.y, 0, 1e-5);
  EXPECT_NEAR(world.z, 0, 1e-5);
  child->SetWorldPosition({10, 4, 0});
  EXPECT_NEAR(child->localPosition.x, 0, 1e-5);
  EXPECT_NEAR(child->localPosition.y, 2, 1e-5);
  EXPECT_NEAR(child->localPosition.z, 0, 1e-5);
}

TEST_F(EngineTest, HandlesOfEveryTypeToAnObjectEmptyTogether) {
  Node* node = engine().CreateNode("n");
  Probe* a = AddProbe(node, "a");
  Handle<Probe> probe(a);
  Handle<Component> base(probe);
  Handle<Component> same(static_cast<Component*>(a));
  Handle<Node> owner(node);
  EXPECT_TRUE(base == same);
  EXPECT_EQ(base.get(), static_cast<Component*>(a));
  EXPECT_EQ(probe->label, "a");
  EXPECT_FALSE(Handle<Probe>() == probe);
  EXPECT_TRUE(Handle<Probe>(nullptr) == nullptr);
  engine().DestroyImmediate(node);
  EXPECT_FALSE(probe);
  EXPECT_FALSE(base);
  EXPECT_FALSE(owner);
  EXPECT_TRUE(probe == nullptr);
  EXPECT_TRUE(base == same) << "two empty handles are equal";
  EXPECT_FALSE(Handle<Component>(probe)) << "a handle converted from an empty one is empty";
}

namespace naming {
class Plain : public Component {};
template <class T>
class Wrapper : public Component {};
}  // namespace naming

TEST_F(EngineTest, TypeNameIsTheClassNameWithoutNamespaces) {
  Node* node = engine().CreateNode("n");
  EXPECT_EQ(node->AddComponent<naming::Plain>()->TypeName(), "Plain");
  EXPECT_EQ(AddProbe(node, "a")->TypeName(), "Probe");
  EXPECT_EQ(node->AddComponent<naming::Wrapper<naming::Plain>>()->TypeName(),
            "Wrapper<(anonymous namespace)::naming::Plain>");
  EXPECT_EQ(node->AddComponent<Fixed>()->TypeName(), "Fixed");
}

}  // namespace
