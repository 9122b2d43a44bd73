// Engine::Instantiate: deep copies of node trees, references remapped into the copy, and the
// lifecycle of the copied components.
#include <gtest/gtest.h>

#include <string>

#include "platform/Engine.h"
#include "platform/Handle.h"
#include "platform/Node.h"
#include "Probe.h"
#include "support/TestEngine.h"

namespace {

using coretest::Fixed;
using coretest::Journal;
using coretest::Probe;
using engine::Handle;
using engine::Node;
using engine::Quat;
using engine::Vec3;

// root(r) -> a(inactive, pa) ; b(pb, Fixed) -> c(pc)
class InstantiateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = engine().CreateNode("root");
    root->localPosition = {1, 2, 3};
    root->localRotation = Quat::Euler(10, 20, 30);
    root->localScale = {2, 2, 2};
    root->dontDestroyOnLoad = true;
    a = engine().CreateNode("a", root);
    // Switched off before its component is attached, so `pa` has not woken when a test starts and
    // its first Awake can be observed later.
    a->SetActive(false);
    a->localPosition = {4, 5, 6};
    b = engine().CreateNode("b", root);
    b->localScale = {1, 3, 1};
    c = engine().CreateNode("c", b);
    c->localPosition = {-1, 0, 0};
    r = root->AddComponent<Probe>(&journal, "r");
    pa = a->AddComponent<Probe>(&journal, "pa");
    pb = b->AddComponent<Probe>(&journal, "pb");
    b->AddComponent<Fixed>();
    pc = c->AddComponent<Probe>(&journal, "pc");
    outside = engine().CreateNode("outside");
    outsideProbe = outside->AddComponent<Probe>(&journal, "out");
    // Drops what the originals wrote while being set up, so each test's journal starts with the
    // effects of its own actions.
    journal.Clear();
  }

  engine::Engine& engine() { return te.engine(); }

  // The journal outlives the engine: components note their destruction at shutdown.
  Journal journal;
  test::TestEngine te;
  Node *root, *a, *b, *c, *outside;
  Probe *r, *pa, *pb, *pc, *outsideProbe;
};

// Walks both trees in step and compares children by index, so their order counts too. The ASSERT
// on the child count leaves this call before a missing child could be read; the trace path names
// the node that differs.
void ExpectSameTree(const Node& original, const Node& copy, const std::string& path) {
  SCOPED_TRACE(path);
  EXPECT_NE(&original, &copy);
  EXPECT_EQ(copy.name(), original.name());
  EXPECT_EQ(copy.activeSelf(), original.activeSelf());
  EXPECT_EQ(copy.localPosition, original.localPosition);
  EXPECT_EQ(copy.localRotation, original.localRotation);
  EXPECT_EQ(copy.localScale, original.localScale);
  ASSERT_EQ(copy.childCount(), original.childCount());
  for (size_t i = 0; i < original.childCount(); ++i) {
    EXPECT_EQ(copy.child(i)->parent(), &copy);
    ExpectSameTree(*original.child(i), *copy.child(i), path + "/" + original.child(i)->name());
  }
}

TEST_F(InstantiateTest, CopiesNamesFlagsTransformsAndCopyableComponents) {
  Node* copy = engine().Instantiate(*root);
  ASSERT_NE(copy, nullptr);
  ExpectSameTree(*root, *copy, "root");
  EXPECT_EQ(copy->parent(), nullptr);
  // The three roots are `root`, `outside` and the new copy, which was given no parent.
  EXPECT_EQ(engine().rootCount(), 3u);
  EXPECT_TRUE(copy->dontDestroyOnLoad);
  EXPECT_FALSE(copy->Find("a")->activeInHierarchy());
  EXPECT_TRUE(copy->Find("b/c")->activeInHierarchy());

  // Components that can be copied come along with their fields; the others are left out.
  Node* cb = copy->Find("b");
  // The original `b` has two components, a Probe and a Fixed; only the Probe is carried over.
  EXPECT_EQ(cb->componentCount(), 1u);
  EXPECT_EQ(cb->GetComponent<Fixed>(), nullptr);
  ASSERT_NE(cb->GetComponent<Probe>(), nullptr);
  EXPECT_NE(cb->GetComponent<Probe>(), pb);
  EXPECT_EQ(cb->GetComponent<Probe>()->label, "pb");
  EXPECT_EQ(cb->GetComponent<Probe>()->node(), cb);
  EXPECT_EQ(copy->Find("b/c")->GetComponent<Probe>()->label, "pc");

  // The original is untouched.
  EXPECT_EQ(b->componentCount(), 2u);
  EXPECT_EQ(pb->node(), b);
  EXPECT_EQ(root->childCount(), 2u);
}

TEST_F(InstantiateTest, ReferencesIntoTheOriginalPointIntoTheCopyAndOthersStay) {
  struct Row {
    const char* name;
    Probe* holder;
    Handle<Node> target;
    Handle<Probe> peer;
    // Where the copy's references should point: a path under the copy, or "" to keep the original one.
    const char* targetInCopy;
    const char* peerInCopy;
  };
  // Each row is set up on the original before copying.
  pb->target = Handle<Node>(c);
  // References point both down the tree (`pb` to `c`) and up it (`pc` to `root`), so remapping may
  // not depend on the order in which nodes are copied.
  pb->peer = Handle<Probe>(pc);
  pc->target = Handle<Node>(root);
  pc->peer = Handle<Probe>(r);
  r->target = Handle<Node>(outside);
  r->peer = Handle<Probe>(outsideProbe);
  pa->target = Handle<Node>(a);
  pa->peer = Handle<Probe>(pa);

  Node* copy = engine().Instantiate(*root);
  const Row rows[] = {
      {"ChildReferences", copy->Find("b")->GetComponent<Probe>(), Handle<Node>(c), Handle<Probe>(pc), "b/c", "b/c"},
      {"ReferencesToTheRoot", copy->Find("b/c")->GetComponent<Probe>(), Handle<Node>(root), Handle<Probe>(r), ".",
       "."},
      {"ReferencesOutside", copy->GetComponent<Probe>(), Handle<Node>(outside), Handle<Probe>(outsideProbe), "", ""},
      {"SelfReferences", copy->Find("a")->GetComponent<Probe>(), Handle<Node>(a), Handle<Probe>(pa), "a", "a"},
  };
  // "." stands for the copy itself, because Find searches below the node it is called on and would
  // not return that node.
  auto resolve = [&](const char* path) { return std::string(path) == "." ? copy : copy->Find(path); };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_NE(row.holder, nullptr);
    if (*row.targetInCopy) {
      EXPECT_EQ(row.holder->target.get(), resolve(row.targetInCopy));
    } else {
      // A target outside the copied tree has no counterpart in the copy, so the handle must equal
      // the original one.
      EXPECT_EQ(row.holder->target, row.target);
    }
    if (*row.peerInCopy) {
      EXPECT_EQ(row.holder->peer.get(), resolve(row.peerInCopy)->GetComponent<Probe>());
    } else {
      EXPECT_EQ(row.holder->peer, row.peer);
    }
  }
  // The original keeps pointing at itself.
  EXPECT_EQ(pb->target.get(), c);
  EXPECT_EQ(pc->peer.get(), r);
}

TEST_F(InstantiateTest, ReferenceToALeftOutComponentStaysOnTheOriginal) {
  class Holder : public engine::CloneableComponent<Holder> {
   public:
    // Remapping works on the handles a component passes to the map here. `fixed` is passed, yet
    // its target has no copy, so the handle comes back unchanged.
    void VisitReferences(engine::ReferenceMap& refs) override { refs(fixed); }
    Handle<Fixed> fixed;
  };
  Holder* holder = b->AddComponent<Holder>();
  holder->fixed = Handle<Fixed>(b->GetComponent<Fixed>());
  Node* copy = engine().Instantiate(*b);
  EXPECT_EQ(copy->GetComponent<Holder>()->fixed.get(), b->GetComponent<Fixed>());
}

TEST_F(InstantiateTest, CopiesWakeWhenActiveAndStartOnTheNextFrame) {
  Node* copy = engine().Instantiate(*root);
  // Parents wake before children, and each component gets Awake and then OnEnable before the next
  // one's turn, all inside Instantiate.
  EXPECT_EQ(journal.Take(), "r.Awake r.OnEnable pb.Awake pb.OnEnable pc.Awake pc.OnEnable")
      << "the copy of the inactive node does not wake";
  // This is the first frame since SetUp, so the originals are still waiting for Start too and both
  // get it here.
  te.Advance(0.1);
  EXPECT_EQ(journal.Count("pb.Start"), 2u) << "original and copy";
  journal.Clear();
  copy->Find("a")->SetActive(true);
  EXPECT_EQ(journal.Take(), "pa.Awake pa.OnEnable");
}

TEST_F(InstantiateTest, AwakeOfACopySeesRemappedReferences) {
  pb->target = Handle<Node>(c);
  Node* seen = nullptr;
  // `pb` woke during SetUp, so this callback does not run for the original. It is copied with the
  // other fields and runs for the copy inside Instantiate, where its target must already be the
  // new `c`.
  pb->onAwake = [&](Probe& self) { seen = self.target.get(); };
  Node* copy = engine().Instantiate(*b);
  EXPECT_EQ(seen, copy->Find("c"));
}

TEST_F(InstantiateTest, CopyUnderAnInactiveParentSleepsUntilTheParentIsActive) {
  Node* shelf = engine().CreateNode("shelf");
  shelf->SetActive(false);
  Node* copy = engine().Instantiate(*b, shelf);
  EXPECT_EQ(copy->parent(), shelf);
  EXPECT_EQ(shelf->child(0), copy);
  EXPECT_TRUE(copy->activeSelf());
  EXPECT_FALSE(copy->activeInHierarchy());
  EXPECT_FALSE(copy->Find("c")->activeInHierarchy());
  // The copy keeps its own active flag, but with the shelf inactive nothing in it wakes yet.
  // Activating the shelf later brings the calls that Instantiate would otherwise have made.
  EXPECT_EQ(journal.Take(), "");
  shelf->SetActive(true);
  EXPECT_EQ(journal.Take(), "pb.Awake pb.OnEnable pc.Awake pc.OnEnable");
}

TEST_F(InstantiateTest, CopyUnderTheOriginalHoldsOnlyTheOriginalsChildren) {
  // Here the new parent is the source itself. Were the copy attached before the children had been
  // read, it would become part of what is being copied; instead it holds just `a` and `b`, and
  // lands as child 2 of the original.
  Node* copy = engine().Instantiate(*root, root);
  ASSERT_EQ(root->childCount(), 3u);
  EXPECT_EQ(root->child(2), copy);
  EXPECT_EQ(copy->childCount(), 2u);
  EXPECT_EQ(copy->Find("root"), nullptr);
  EXPECT_NE(copy->Find("b/c"), nullptr);
}

TEST_F(InstantiateTest, CopyUnderADescendantOfTheOriginalHoldsOnlyTheOriginalTree) {
  // The same hazard one level deeper: `c` gains the copy as a child, but the copy's own `c` must
  // stay without children.
  Node* copy = engine().Instantiate(*root, c);
  EXPECT_EQ(copy->parent(), c);
  ASSERT_EQ(c->childCount(), 1u);
  EXPECT_EQ(copy->childCount(), 2u);
  EXPECT_EQ(copy->Find("b/c")->childCount(), 0u) << "the copy was built before it was placed";
}

TEST_F(InstantiateTest, DestroyingTheCopyLeavesTheOriginal) {
  Node* copy = engine().Instantiate(*root);
  // The handle is taken because `copy` may not be dereferenced once the node is destroyed; a
  // handle turns false instead.
  Handle<Node> copyHandle(copy);
  te.Advance(0.1);
  journal.Clear();
  // Destroy takes effect with the next frame. In that frame `pb` updates once, for the original,
  // and the copy gets its OnDestroy.
  engine().Destroy(copy);
  te.Advance(0.1);
  EXPECT_FALSE(copyHandle);
  EXPECT_EQ(journal.Count("pb.OnDestroy"), 1u);
  EXPECT_EQ(journal.Count("pb.Update"), 1u) << "the original updates; the copy on its way out does not";
  EXPECT_TRUE(Handle<Node>(root));
  EXPECT_EQ(engine().FindRoot("root"), root);
  EXPECT_EQ(pb->node(), b);
}

}  // namespace
