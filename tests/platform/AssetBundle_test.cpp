/*
 * Checks that resources packed into a bundle come back unchanged and that damaged input yields
 * null and a log line. Bundles are made in memory, either by BundleWriter or byte by byte with
 * ByteWriter where the writer would not produce the damage, and then go through AssetBundle to
 * LoadNow or LoadAsync. Most cases are table rows holding functions that build the bytes or check
 * the result, run by a few parameterised tests. Where log lines matter, a LogCapture has to be
 * created before the call that logs. Asynchronous loads also need a live TestEngine, whose Advance
 * runs the frames that complete them.
 */
#include "platform/assets/AssetBundle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "platform/assets/AnimationClipAsset.h"
#include "platform/assets/BundleManifest.h"
#include "platform/assets/BundleWriter.h"
#include "platform/assets/ByteWriter.h"
#include "platform/assets/FontAsset.h"
#include "platform/assets/PictureAsset.h"
#include "platform/assets/Prefab.h"
#include "platform/assets/TextAsset.h"
#include "platform/audio/AudioClip.h"
#include "platform/mesh/Mesh.h"
#include "BundleSamples.h"
#include "support/LogCapture.h"
#include "support/RowName.h"
#include "support/TestEngine.h"

// The largest single allocation while a test watches (support/AllocationWatch.h), to show that a
// damaged count is refused before anything is made for it.
#include "support/AllocationWatch.h"

namespace {

using engine::AssetBundle;
using engine::AssetKind;
using engine::BundleWriter;
using engine::ByteWriter;

// The label turns up in the bundle's log lines, so tests that look for "test" in a line rely on
// the default. The result is null when the bytes are refused.
std::shared_ptr<AssetBundle> Build(const BundleWriter& writer, std::string label = "test") {
  return AssetBundle::FromBytes(writer.Bytes(), std::move(label));
}

// `samples` holds the channels interleaved, so four values with two channels are two frames. The
// rate is fixed at 16000 Hz, which the round trip checks expect.
std::shared_ptr<const engine::AudioClip> Clip(std::string name, std::vector<float> samples, int channels) {
  return engine::AudioClip::Create(std::move(name), std::move(samples), channels, 16000);
}

// Names a mesh "body" that it does not contain. A bundle with this prefab also needs an entry
// "body" of kind Mesh, or the resource is left out when it loads.
const char* kPrefabWithMesh =
    R"({"name":"Avatar","children":[{"name":"Body","components":[{"type":"SkinnedMesh",)"
    R"("resources":{"mesh":{"kind":"mesh","name":"body"}},"fields":{"rootBone":"Skeleton"}}]}]})";

// A bundle with a resource of every kind, the last one ending at the end of the file.
BundleWriter EveryKind() {
  // The order of the entries is checked by the table of contents test, and the whole set by
  // others, so an entry added here has to be added to the list there.
  BundleWriter w;
  w.Add("body", AssetKind::Mesh, BundleWriter::EncodeMesh(bundletest::SampleMesh()));
  w.AddText("avatar", AssetKind::Prefab, kPrefabWithMesh);
  // A name outside ASCII, so that names are also tested where their length in bytes differs from
  // their length in characters.
  w.Add("你好", AssetKind::AudioClip, BundleWriter::EncodeAudio(*Clip("x", {0, 0.5f, -0.5f, 1}, 1)));
  w.Add("bg", AssetKind::Picture, bundletest::SamplePng(3, 2));
  w.Add("serif", AssetKind::Font, bundletest::SampleFont());
  w.Add("idle", AssetKind::AnimationClip, BundleWriter::EncodeAnimationClip(bundletest::SampleClip()));
  w.AddText("manifest", AssetKind::Manifest, R"({"bundles":{"a":{"dependencies":["b"]}}})");
  // Must not be empty while it is last: since its bytes close the file, leaving out even one byte
  // of the file damages an entry, which FileCutAnywhereIsRefused needs.
  w.AddText("word", AssetKind::Text, "字 word");
  return w;
}

// ---- Round trips ---------------------------------------------------------------------------

struct RoundTrip {
  const char* name;
  AssetKind kind;
  // The name asked for in LoadNow and expected as the asset's name; `fill` must add an entry under
  // it.
  std::string entry;
  // May add more than the entry under test, as the prefab row does with its mesh.
  std::function<void(BundleWriter&)> fill;
  std::function<void(const engine::Asset&)> check;
};

void PrintTo(const RoundTrip& row, std::ostream* os) { *os << row.name; }

// Compares floats exactly, since the mesh format must store them without rounding. An ASSERT in
// here leaves only this function, not the test that called it.
void ExpectSameMesh(const engine::Mesh& want, const engine::Asset& asset) {
  // Casting a reference throws std::bad_cast when the asset is of another type, which GoogleTest
  // reports as a failure.
  const auto& got = dynamic_cast<const engine::Mesh&>(asset);
  EXPECT_EQ(got.positions, want.positions);
  EXPECT_EQ(got.normals, want.normals);
  EXPECT_EQ(got.uvs, want.uvs);
  EXPECT_EQ(got.joints, want.joints);
  EXPECT_EQ(got.weights, want.weights);
  EXPECT_EQ(got.indices, want.indices);
  // The sizes must agree before the loop may index both lists.
  ASSERT_EQ(got.inverseBindMatrices.size(), want.inverseBindMatrices.size());
  for (size_t i = 0; i < want.inverseBindMatrices.size(); ++i) {
    EXPECT_EQ(got.inverseBindMatrices[i].m, want.inverseBindMatrices[i].m);
  }
  ASSERT_EQ(got.blendShapes.size(), want.blendShapes.size());
  for (size_t i = 0; i < want.blendShapes.size(); ++i) {
    EXPECT_EQ(got.blendShapes[i].name, want.blendShapes[i].name);
    EXPECT_EQ(got.blendShapes[i].deltaPositions, want.blendShapes[i].deltaPositions);
  }
}

// Both functions share one mesh through a shared_ptr, so copying the row does not copy the mesh
// and the check compares with the very object that was encoded. The mesh's own name serves as the
// entry name.
RoundTrip MeshRow(const char* name, engine::Mesh mesh) {
  auto shared = std::make_shared<engine::Mesh>(std::move(mesh));
  return {name, AssetKind::Mesh, shared->name(),
          [shared](BundleWriter& w) { w.Add(shared->name(), AssetKind::Mesh, BundleWriter::EncodeMesh(*shared)); },
          [shared](const engine::Asset& a) { ExpectSameMesh(*shared, a); }};
}

// The clip is called "source" while the entry has another name. The loaded asset must carry the
// entry's name, so it has to come from the table of contents and not from the encoded clip.
RoundTrip AudioRow(const char* name, std::string entry, std::vector<float> samples, int channels) {
  auto clip = Clip("source", samples, channels);
  return {name, AssetKind::AudioClip, entry,
          [clip, entry](BundleWriter& w) { w.Add(entry, AssetKind::AudioClip, BundleWriter::EncodeAudio(*clip)); },
          [clip](const engine::Asset& a) {
            const auto& got = dynamic_cast<const engine::AudioClip&>(a);
            EXPECT_EQ(got.channels(), clip->channels());
            EXPECT_EQ(got.frequency(), 16000);
            ASSERT_EQ(got.samples().size(), clip->samples().size());
            for (size_t i = 0; i < got.samples().size(); ++i) {
              // Samples are kept in two bytes each, so they come back rounded. One step of 1 /
              // 32767 is allowed: -0.001 is about -32.8 steps and cannot be stored exactly.
              EXPECT_NEAR(got.samples()[i], clip->samples()[i], 1.0 / 32767) << "sample " << i;
            }
          }};
}

// The smallest useful mesh: one triangle without normals, uvs, joints, weights or blend shapes.
// The damage rows below also start from it and spoil one thing.
engine::Mesh PositionsOnly() {
  engine::Mesh mesh("triangle");
  mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  mesh.indices = {0, 1, 2};
  return mesh;
}

// The mesh and audio rows make their data when the table is built, before main runs; the others
// make it inside their functions, when the test runs.
const RoundTrip kRoundTrips[] = {
    MeshRow("MeshWithEveryAttributeAndBlendShapes", bundletest::SampleMesh(3)),
    MeshRow("MeshOfPositionsOnly", PositionsOnly()),
    MeshRow("MeshWithoutVertices", engine::Mesh("nothing")),
    AudioRow("MonoClipKeepsItsSamples", "你好", {0, 0.5f, -0.5f, 1, -1, 0.25f, -0.001f}, 1),
    AudioRow("StereoClipKeepsItsChannels", "stereo", {0.1f, -0.1f, 0.2f, -0.2f}, 2),
    AudioRow("EmptyClip", "silence", {}, 1),
    {"PictureKeepsItsSizeAndPixels", AssetKind::Picture, "bg",
     [](BundleWriter& w) { w.Add("bg", AssetKind::Picture, bundletest::SamplePng(5, 3)); },
     [](const engine::Asset& a) {
       const auto& picture = dynamic_cast<const engine::PictureAsset&>(a);
       EXPECT_EQ(picture.width(), 5u);
       EXPECT_EQ(picture.height(), 3u);
       std::vector<uint8_t> rgba;
       ASSERT_TRUE(picture.DecodePixels(rgba));
       ASSERT_EQ(rgba.size(), 5u * 3 * 4);
       // Row 2, column 4 of a picture 5 wide and 3 high is pixel 14, so bytes 56 to 59, the last
       // four of 60. A wrong row length or an early stop in decoding would show here.
       const uint8_t* last = &rgba[(2 * 5 + 4) * 4];
       EXPECT_EQ(std::vector<uint8_t>(last, last + 4), (std::vector<uint8_t>{4, 2, 6, 255}));
     }},
    {"FontKeepsItsBytes", AssetKind::Font, "font", [](BundleWriter& w) {
       w.Add("font", AssetKind::Font, bundletest::SampleFont());
     },
     [](const engine::Asset& a) { EXPECT_EQ(dynamic_cast<const engine::FontAsset&>(a).bytes(), bundletest::SampleFont()); }},
    {"TextKeepsItsCharacters", AssetKind::Text, "word", [](BundleWriter& w) {
       // The three escaped bytes are U+FFFD, the replacement character. It is valid UTF-8, so a
       // text that really contains it must be accepted and not be taken for the trace of a failed
       // decoding.
       w.AddText("word", AssetKind::Text, "你好 \xEF\xBF\xBD word");
     },
     [](const engine::Asset& a) { EXPECT_EQ(dynamic_cast<const engine::TextAsset&>(a).text(), "你好 \xEF\xBF\xBD word"); }},
    {"AnimationClipKeepsItsCurves", AssetKind::AnimationClip, "idle",
     [](BundleWriter& w) {
       w.Add("idle", AssetKind::AnimationClip, BundleWriter::EncodeAnimationClip(bundletest::SampleClip()));
     },
     [](const engine::Asset& a) {
       const auto& got = dynamic_cast<const engine::AnimationClipAsset&>(a);
       // Made anew rather than shared with `fill`, so SampleClip must give the same clip on every
       // call.
       const auto want = bundletest::SampleClip();
       // Exact comparison, here and for the key times and values below: the encoding may not
       // round.
       EXPECT_EQ(got.length, want.length);
       ASSERT_EQ(got.curves.size(), want.curves.size());
       for (size_t i = 0; i < want.curves.size(); ++i) {
         EXPECT_EQ(got.curves[i].path, want.curves[i].path);
         EXPECT_EQ(got.curves[i].property, want.curves[i].property);
         EXPECT_EQ(got.curves[i].blendShape, want.curves[i].blendShape);
         EXPECT_EQ(got.curves[i].times, want.curves[i].times);
         EXPECT_EQ(got.curves[i].values, want.curves[i].values);
       }
     }},
    {"ManifestKeepsItsLists", AssetKind::Manifest, "manifest",
     [](BundleWriter& w) {
       w.AddText("manifest", AssetKind::Manifest, R"({"bundles":{"a.prefab":{"dependencies":["c","b"]},"b":{}}})");
     },
     [](const engine::Asset& a) {
       const auto& m = dynamic_cast<const engine::BundleManifest&>(a);
       // The dependencies are listed as "c" then "b", so a result in sorted order would fail. "b"
       // has no dependency list at all and must still count as a bundle.
       EXPECT_EQ(m.GetAllDependencies("a.prefab"), (std::vector<std::string>{"c", "b"}));
       EXPECT_EQ(m.bundles().size(), 2u);
     }},
    {"PrefabDecodesTheMeshItNames", AssetKind::Prefab, "avatar",
     [](BundleWriter& w) {
       // The prefab is added before the mesh it names, the other way round from EveryKind, so
       // finding the mesh must not depend on its place in the file.
       w.AddText("avatar", AssetKind::Prefab, kPrefabWithMesh);
       w.Add("body", AssetKind::Mesh, BundleWriter::EncodeMesh(bundletest::SampleMesh()));
     },
     [](const engine::Asset& a) {
       const auto& prefab = dynamic_cast<const engine::Prefab&>(a);
       EXPECT_EQ(prefab.root().name, "Avatar");
       ASSERT_EQ(prefab.root().children.size(), 1u);
       // at() throws when the component is missing, which fails the test instead of reading past
       // the end.
       const auto& component = prefab.root().children[0].components.at(0);
       EXPECT_EQ(component.type, "SkinnedMesh");
       EXPECT_EQ(component.fields.at("rootBone").as_string(), "Skeleton");
       // The resource is held as a general asset; the cast gives null if it is not a mesh.
       const auto mesh = std::dynamic_pointer_cast<const engine::Mesh>(component.resources.at("mesh"));
       ASSERT_NE(mesh, nullptr);
       ExpectSameMesh(bundletest::SampleMesh(), *mesh);
     }},
};

class AssetBundleRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Writes, opens and loads one row's entry. Besides the row's own check, the asset must report the
// kind and name asked for.
TEST_P(AssetBundleRoundTrip, LoadNowGivesBackWhatWasWritten) {
  const RoundTrip& row = GetParam();
  BundleWriter writer;
  row.fill(writer);
  // Created before the bundle is built, so the final check covers opening as well as loading:
  // sound data must log nothing.
  test::LogCapture log;
  const auto bundle = Build(writer);
  ASSERT_NE(bundle, nullptr);
  const auto asset = bundle->LoadNow(row.entry, row.kind);
  ASSERT_NE(asset, nullptr) << (log.lines().empty() ? "" : log.lines().back());
  EXPECT_EQ(asset->kind(), row.kind);
  EXPECT_EQ(asset->name(), row.entry);
  row.check(*asset);
  EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

INSTANTIATE_TEST_SUITE_P(Kinds, AssetBundleRoundTrip, ::testing::ValuesIn(kRoundTrips), test::RowName());

TEST(AssetBundleFile, TableOfContentsListsEveryEntryInTheOrderAdded) {
  const auto bundle = Build(EveryKind());
  ASSERT_NE(bundle, nullptr);
  std::vector<std::pair<std::string, AssetKind>> got;
  for (const auto& e : bundle->entries()) got.emplace_back(e.name, e.kind);
  const std::vector<std::pair<std::string, AssetKind>> want = {
      {"body", AssetKind::Mesh},   {"avatar", AssetKind::Prefab},         {"你好", AssetKind::AudioClip},
      {"bg", AssetKind::Picture},  {"serif", AssetKind::Font},
      {"idle", AssetKind::AnimationClip}, {"manifest", AssetKind::Manifest}, {"word", AssetKind::Text}};
  EXPECT_EQ(got, want);
  // An entry is found by name and kind together. "bg" is a picture, so asking for a text of that
  // name gives null.
  EXPECT_NE(bundle->Find("bg", AssetKind::Picture), nullptr);
  EXPECT_EQ(bundle->Find("bg", AssetKind::Text), nullptr);
}

// Builds the whole bundle twice from nothing. Bytes that came from uninitialised memory or from an
// unordered container's order could differ between the two.
TEST(AssetBundleFile, TheSameInputGivesTheSameBytes) { EXPECT_EQ(EveryKind().Bytes(), EveryKind().Bytes()); }

// Takes the way through a real file, where the tests above stay in memory.
TEST(AssetBundleFile, WrittenFileOpensWithEveryResource) {
  const std::string path = ::testing::TempDir() + "/every_kind.bundle";
  ASSERT_TRUE(EveryKind().Write(path));
  const auto bundle = AssetBundle::Open(path);
  ASSERT_NE(bundle, nullptr);
  // A bundle opened from disk is labelled with its path, so log lines about it name the file.
  EXPECT_EQ(bundle->label(), path);
  for (const auto& e : bundle->entries()) EXPECT_NE(bundle->LoadNow(e.name, e.kind), nullptr) << e.name;
  std::filesystem::remove(path);
}

TEST(AssetBundleFile, MissingFileIsRefusedWithALogLine) {
  test::LogCapture log;
  EXPECT_EQ(AssetBundle::Open(::testing::TempDir() + "/no_such.bundle"), nullptr);
  // Looks for the end of the path only, since the temporary directory differs between machines.
  EXPECT_TRUE(log.Contains("no_such.bundle\" refused: cannot open the file"));
}

TEST(AssetBundleFile, WriterKeepsTheFirstOfTwoEntriesWithOneNameAndKind) {
  test::LogCapture log;
  BundleWriter w;
  w.AddText("a", AssetKind::Text, "first");
  w.AddText("a", AssetKind::Text, "second");
  // The same name with another kind is not a duplicate, so it makes the second of the two entries
  // counted below.
  w.AddText("a", AssetKind::Prefab, R"({"name":"a"})");
  EXPECT_TRUE(log.Contains("text \"a\" added twice, the first kept"));
  const auto bundle = Build(w);
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(bundle->entries().size(), 2u);
  const auto text = std::dynamic_pointer_cast<const engine::TextAsset>(bundle->LoadNow("a", AssetKind::Text));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), "first");
}

// After Unload the list of entries can still be searched, but a load gives null and a log line.
// The mesh loaded earlier must have its own copy of the data, which the last line compares in
// full.
TEST(AssetBundleFile, UnloadDropsTheBytesButNotWhatWasDecoded) {
  const auto bundle = Build(EveryKind());
  const auto mesh = bundle->LoadNow("body", AssetKind::Mesh);
  bundle->Unload();
  EXPECT_TRUE(bundle->unloaded());
  EXPECT_NE(bundle->Find("body", AssetKind::Mesh), nullptr);
  test::LogCapture log;
  EXPECT_EQ(bundle->LoadNow("body", AssetKind::Mesh), nullptr);
  EXPECT_TRUE(log.Contains("\"test\" is unloaded: mesh \"body\" not loaded"));
  ExpectSameMesh(bundletest::SampleMesh(), *mesh);
}

TEST(AssetBundleFile, PrefabWhoseMeshTheBundleLacksLoadsWithoutIt) {
  BundleWriter w;
  w.AddText("avatar", AssetKind::Prefab, kPrefabWithMesh);
  // "body" is there, but as a text. The prefab asks for a mesh, so this must count as missing
  // rather than be handed over as the wrong kind.
  w.Add("body", AssetKind::Text, {'n', 'o'});
  test::LogCapture log;
  // The bundle is a temporary that is gone after this statement, so the prefab has to stand
  // without it.
  const auto prefab = std::dynamic_pointer_cast<const engine::Prefab>(Build(w)->LoadNow("avatar", AssetKind::Prefab));
  ASSERT_NE(prefab, nullptr);
  EXPECT_TRUE(prefab->root().children.at(0).components.at(0).resources.empty());
  // Two lines for one gap: the bundle reports the failed lookup, and the prefab reports what it
  // left out.
  EXPECT_TRUE(log.Contains("\"test\" has no mesh \"body\""));
  EXPECT_TRUE(log.Contains("resource \"mesh\" (mesh \"body\") is missing, left out"));
}

// ---- Damaged files ----------------------------------------------------------------------------

// A file with the given header and raw table entries, then `tail`.
struct RawEntry {
  // A plain byte instead of AssetKind, so that a row can write a kind that does not exist.
  uint8_t kind;
  std::string name;
  // Counted from the start of the file, not from the end of the table.
  uint64_t offset;
  uint64_t size;
};

// `count` is given apart from `entries`, so the header can claim more than the table holds. The
// header takes 12 bytes and an entry 19 plus its name, so after one entry named "a" the tail
// starts at byte 32, and after two at 52. The offsets in the rows below are worked out this way.
std::vector<uint8_t> RawFile(const char* magic, uint32_t version, uint32_t count, const std::vector<RawEntry>& entries,
                             const std::vector<uint8_t>& tail = {}) {
  ByteWriter w;
  // Takes exactly four characters, so `magic` must have at least that many.
  w.Text(std::string_view(magic, 4));
  w.U32(version);
  w.U32(count);
  for (const RawEntry& e : entries) {
    w.U8(e.kind);
    w.U16(static_cast<uint16_t>(e.name.size()));
    w.Text(e.name);
    w.U64(e.offset);
    w.U64(e.size);
  }
  w.Bytes(tail.data(), tail.size());
  return w.bytes();
}

// A bundle of one resource of `kind` named "x" holding `bytes`.
std::vector<uint8_t> One(AssetKind kind, std::vector<uint8_t> bytes) {
  BundleWriter w;
  // The writer takes the bytes as they are. The table of contents around them is therefore sound,
  // the bundle opens, and the damage is met only when "x" is loaded.
  w.Add("x", kind, std::move(bytes));
  return w.Bytes();
}

// Lets a row write a mesh field by field, for contents that cannot be had from a Mesh object, such
// as a count with no data behind it.
std::vector<uint8_t> MeshBytes(const std::function<void(ByteWriter&)>& write) {
  ByteWriter w;
  write(w);
  return One(AssetKind::Mesh, w.bytes());
}

// Writes the vertex count, attribute flags of 0 and three floats per vertex, so 8 + 36 bytes for
// three vertices. What a row writes next is read as the index count, then the inverse bind matrix
// count, then the blend shape count.
void Positions(ByteWriter& w, uint32_t n) {
  w.U32(n);
  w.U32(0);
  for (uint32_t i = 0; i < 3 * n; ++i) w.F32(static_cast<float>(i));
}

// Overwrites the size in a sound picture. In a PNG file the width is at byte 16 and the height at
// byte 20, both with the highest byte first: 100000 becomes 0, 1, 0x86, 0xA0. The header's
// checksum is left as it was, so the size has to be judged before any checksum for the expected
// messages to appear.
std::vector<uint8_t> PngWithSize(uint32_t width, uint32_t height) {
  std::vector<uint8_t> png = bundletest::SamplePng(3, 2);
  for (int i = 0; i < 4; ++i) {
    png[16 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
    png[20 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
  }
  return png;
}

// The counterpart of MeshBytes for clips. The rows write the length, the curve count, and then for
// a curve its path with a two-byte length, its property and its key count.
std::vector<uint8_t> ClipBytes(const std::function<void(ByteWriter&)>& write) {
  ByteWriter w;
  write(w);
  return One(AssetKind::AnimationClip, w.bytes());
}

// `frames` and `sampleBytes` are independent so that they can contradict each other.
// AudioHalfASample asks for 2 mono frames, which need 4 bytes, and gives 3.
std::vector<uint8_t> AudioBytes(uint16_t channels, uint32_t frequency, uint32_t frames, size_t sampleBytes) {
  ByteWriter w;
  w.U16(channels);
  w.U32(frequency);
  w.U32(frames);
  for (size_t i = 0; i < sampleBytes; ++i) w.U8(0);
  return One(AssetKind::AudioClip, w.bytes());
}

struct Damage {
  const char* name;
  // A function, so the bytes are made when the test runs and not while the table is being built.
  std::function<std::vector<uint8_t>()> bytes;
  // True when FromBytes itself must return null. In that case `kind` and `entry` are not used.
  bool refusedAtOpen;
  AssetKind kind;  // asked for when the file opens
  const char* entry;
  // A part of the expected line. It includes the numbers where there are some, so that a refusal
  // for another reason does not pass.
  const char* logged;
};

void PrintTo(const Damage& row, std::ostream* os) { *os << row.name; }

// Each row should have one fault, so that the expected message is the first to apply. The raw rows
// test the bounds of an entry: in EntryWhoseEndWrapsAround, offset 32 plus the largest 64-bit size
// wraps to 31, which a plain test of offset + size would accept. EntryInsideTheTableOfContents
// lies within the file but starts at 0, on top of the header. The name "\xC3(" has two bytes,
// hence its offset of 33.
const Damage kDamage[] = {
    {"EmptyFile", [] { return std::vector<uint8_t>{}; }, true, AssetKind::Mesh, "", "truncated header (0 bytes)"},
    {"HeaderCutShort", [] { auto b = EveryKind().Bytes(); b.resize(10); return b; }, true, AssetKind::Mesh, "",
     "truncated header"},
    {"WrongMagic", [] { return RawFile("VSAX", 1, 0, {}); }, true, AssetKind::Mesh, "", "wrong magic"},
    {"WrongVersion", [] { return RawFile("VSAB", 2, 0, {}); }, true, AssetKind::Mesh, "", "version 2, expected 1"},
    {"EntryCountLargerThanTheFile", [] { return RawFile("VSAB", 1, 0xFFFFFFFF, {{7, "a", 31, 0}}); }, true,
     AssetKind::Text, "a", "4294967295 entries cannot fit"},
    {"TableOfContentsCutShort",
     [] {
       auto b = RawFile("VSAB", 1, 2, {{7, "a", 40, 0}});
       // Starts a second entry: kind 7, a name length of 200 in two bytes with the low one first,
       // and then only 17 letters. That makes 20 bytes, enough for the smallest possible entry, so
       // the count of 2 is believable and the fault is found only on reading entry 1.
       b.insert(b.end(), {7, 200, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q'});
       return b;
     },
     true, AssetKind::Text, "a", "truncated table of contents at entry 1"},
    {"EntryPastTheEnd", [] { return RawFile("VSAB", 1, 1, {{7, "a", 32, 10}}, {'h', 'i'}); }, true, AssetKind::Text,
     "a", "text \"a\" lies outside the file"},
    {"EntryWhoseEndWrapsAround", [] { return RawFile("VSAB", 1, 1, {{7, "a", 32, ~uint64_t{0}}}, {'h'}); }, true,
     AssetKind::Text, "a", "lies outside the file"},
    {"EntryOffsetBeyondTheFile", [] { return RawFile("VSAB", 1, 1, {{7, "a", ~uint64_t{0} - 1, 1}}, {'h'}); }, true,
     AssetKind::Text, "a", "lies outside the file"},
    {"EntryInsideTheTableOfContents", [] { return RawFile("VSAB", 1, 1, {{7, "a", 0, 4}}); }, true, AssetKind::Text,
     "a", "lies outside the file"},
    {"UnknownKind", [] { return RawFile("VSAB", 1, 1, {{10, "a", 32, 0}}); }, true, AssetKind::Text, "a",
     "entry 0 of unknown kind 10"},
    {"NameNotUtf8", [] { return RawFile("VSAB", 1, 1, {{7, "\xC3(", 33, 0}}); }, true, AssetKind::Text, "",
     "entry 0 has a name that is not UTF-8"},
    {"SameNameAndKindTwice",
     [] { return RawFile("VSAB", 1, 2, {{7, "a", 52, 1}, {7, "a", 52, 1}}, {'h'}); }, true, AssetKind::Text, "a",
     "text \"a\" appears twice"},
    {"MissingResource", [] { return EveryKind().Bytes(); }, false, AssetKind::Mesh, "nothing",
     "\"damaged\" has no mesh \"nothing\""},
    {"WrongKindAsked", [] { return EveryKind().Bytes(); }, false, AssetKind::AudioClip, "body",
     "\"damaged\" has no audio \"body\""},
    {"MeshVertexCountOf2To31In100Bytes", [] { return MeshBytes([](ByteWriter& w) {
       // 4 + 4 + 92 gives the 100 bytes named in the message. At 12 bytes a vertex the size needed
       // is a multiple of 2^32, so it would come out as 0 in 32-bit arithmetic and seem to fit.
       w.U32(1u << 31);
       w.U32(0);
       for (int i = 0; i < 92; ++i) w.U8(0);
     }); }, false, AssetKind::Mesh, "x", "2147483648 vertices do not fit in 100 bytes"},
    {"MeshIndexCountHuge", [] { return MeshBytes([](ByteWriter& w) {
       Positions(w, 3);
       // At four bytes an index this count needs exactly 2^32 bytes, which is 0 in 32 bits. Just
       // four bytes follow.
       w.U32(0x40000000);
       w.U32(0);
     }); }, false, AssetKind::Mesh, "x", "index count 1073741824 does not fit"},
    {"MeshInverseBindMatrixCountHuge", [] { return MeshBytes([](ByteWriter& w) {
       Positions(w, 3);
       w.U32(0);
       // At 16 floats a matrix this needs 2^34 bytes, again 0 in 32 bits. The index count before
       // it is 0, so the reader gets this far.
       w.U32(0x10000000);
     }); }, false, AssetKind::Mesh, "x", "inverse bind matrix count 268435456 does not fit"},
    {"MeshBlendShapeCountHuge", [] { return MeshBytes([](ByteWriter& w) {
       Positions(w, 3);
       w.U32(0);
       w.U32(0);
       // Follows an index count and a matrix count of 0. Two bytes are left for more than four
       // thousand million shapes.
       w.U32(0xFFFFFFFF);
       w.U16(0);
     }); }, false, AssetKind::Mesh, "x", "blend shape count 4294967295 does not fit"},
    {"MeshUnknownAttribute", [] { return MeshBytes([](ByteWriter& w) {
       w.U32(0);
       // Sets bit 7 alone on a mesh without vertices, so the flag is the only thing to object to.
       w.U32(1u << 7);
     }); }, false, AssetKind::Mesh, "x", "unknown attribute flags 128"},
    {"MeshIndexPastTheVertices", [] {
       engine::Mesh m = PositionsOnly();
       // Three vertices allow the indices 0 to 2. The encoder writes the 5 without complaint, so
       // it is the reader that must check.
       m.indices = {0, 1, 5};
       return One(AssetKind::Mesh, BundleWriter::EncodeMesh(m));
     }, false, AssetKind::Mesh, "x", "index 2 is 5 of 3 vertices"},
    {"MeshIndicesNotWholeTriangles", [] {
       engine::Mesh m = PositionsOnly();
       // Two indices are both in range, but their number is not a multiple of three.
       m.indices = {0, 1};
       return One(AssetKind::Mesh, BundleWriter::EncodeMesh(m));
     }, false, AssetKind::Mesh, "x", "2 indices are no whole triangles"},
    {"MeshJointWithoutBindMatrix", [] {
       engine::Mesh m = bundletest::SampleMesh(1);
       // The sample mesh has two bind matrices, so joints 0 and 1 exist and 2 is the first that
       // does not.
       m.joints[3] = {0, 2, 0, 0};
       return One(AssetKind::Mesh, BundleWriter::EncodeMesh(m));
     }, false, AssetKind::Mesh, "x", "vertex 3 names joint 2 of 2"},
    {"MeshBytesLeftOver", [] {
       auto bytes = BundleWriter::EncodeMesh(PositionsOnly());
       // The mesh before this byte is complete. The reader must also insist that nothing is left
       // over.
       bytes.push_back(0);
       return One(AssetKind::Mesh, bytes);
     }, false, AssetKind::Mesh, "x", "1 bytes left after the mesh"},
    {"AudioFrameCountHuge", [] { return AudioBytes(1, 16000, 0xFFFFFFFF, 4); }, false, AssetKind::AudioClip, "x",
     "4294967295 frames of 1 channels in 4 sample bytes"},
    {"AudioWithoutChannels", [] { return AudioBytes(0, 16000, 0, 0); }, false, AssetKind::AudioClip, "x",
     "0 channels at 16000 Hz"},
    {"AudioFrequencyZero", [] { return AudioBytes(1, 0, 0, 0); }, false, AssetKind::AudioClip, "x",
     "1 channels at 0 Hz"},
    {"AudioHalfASample", [] { return AudioBytes(1, 16000, 2, 3); }, false, AssetKind::AudioClip, "x",
     "2 frames of 1 channels in 3 sample bytes"},
    {"AudioHeaderCutShort", [] { return One(AssetKind::AudioClip, {1, 0, 0x80}); }, false, AssetKind::AudioClip, "x",
     "truncated audio header"},
    {"PictureNotPng", [] { return One(AssetKind::Picture, std::vector<uint8_t>(64, 'x')); }, false,
     AssetKind::Picture, "x", "not a PNG file"},
    {"PictureWithoutHeaderChunk", [] {
       auto png = bundletest::SamplePng(3, 2);
       // Byte 12 is the first letter of the first chunk's type, after the 8-byte signature and the
       // 4-byte length. The signature stays right, so this is not refused as "not a PNG file".
       png[12] = 'X';
       return One(AssetKind::Picture, png);
     }, false, AssetKind::Picture, "x", "PNG file without a header chunk"},
    {"PictureTooWide", [] { return One(AssetKind::Picture, PngWithSize(100000, 2)); }, false, AssetKind::Picture,
     "x", "picture of 100000x2 pixels"},
    {"PictureOfZeroHeight", [] { return One(AssetKind::Picture, PngWithSize(3, 0)); }, false, AssetKind::Picture,
     "x", "picture of 3x0 pixels"},
    {"PictureOfTooManyPixels", [] { return One(AssetKind::Picture, PngWithSize(8192, 8192)); }, false,
     AssetKind::Picture, "x", "picture of 8192x8192 pixels"},
    {"FontTooShort", [] { return One(AssetKind::Font, {0, 1, 0, 0, 0, 1}); }, false, AssetKind::Font, "x",
     "font of 6 bytes"},
    {"FontWithoutTag", [] {
       auto font = bundletest::SampleFont();
       // The first four bytes of a font tell its format; the length is left alone, so it is not
       // refused as too short.
       font[0] = 'X';
       return One(AssetKind::Font, font);
     }, false, AssetKind::Font, "x", "not a TrueType or OpenType file"},
    {"TextNotUtf8", [] { return One(AssetKind::Text, {'o', 'k', 0xC3, '('}); }, false, AssetKind::Text, "x",
     "invalid UTF-8 at byte 2"},
    {"TextWithASurrogate", [] { return One(AssetKind::Text, {0xED, 0xA0, 0x80}); }, false, AssetKind::Text, "x",
     "invalid UTF-8 at byte 0"},
    {"AnimationCurveCountHuge", [] { return ClipBytes([](ByteWriter& w) {
       w.F32(1);
       // Nothing follows the count, so not even one curve could be read.
       w.U32(0xFFFFFFFF);
     }); }, false, AssetKind::AnimationClip, "x", "curve count 4294967295 does not fit"},
    {"AnimationKeyCountHuge", [] { return ClipBytes([](ByteWriter& w) {
       w.F32(1);
       w.U32(1);
       w.U16(1);
       w.Text("a");
       w.U8(1);
       // One float is all that is left for 268435456 keys.
       w.U32(0x10000000);
       w.F32(0);
     }); }, false, AssetKind::AnimationClip, "x", "key count 268435456 does not fit"},
    {"AnimationUnknownProperty", [] { return ClipBytes([](ByteWriter& w) {
       w.F32(1);
       w.U32(1);
       w.U16(1);
       w.Text("a");
       // The path before it is read first, which is why the message can name the curve.
       w.U8(9);
       w.U32(0);
     }); }, false, AssetKind::AnimationClip, "x", "curve \"a\" of unknown property 9"},
    {"AnimationTimesDescending", [] {
       auto clip = bundletest::SampleClip();
       // Still three keys, so their number does not clash with the values. Key 2 goes back from 2
       // to 1 and is the one named.
       clip.curves[0].times = {0, 2, 1};
       return One(AssetKind::AnimationClip, BundleWriter::EncodeAnimationClip(clip));
     }, false, AssetKind::AnimationClip, "x", "curve 0 (\"Skeleton/Hips\"): key times not ascending at key 2"},
    {"AnimationNegativeLength", [] {
       auto clip = bundletest::SampleClip();
       clip.length = -1;
       return One(AssetKind::AnimationClip, BundleWriter::EncodeAnimationClip(clip));
     }, false, AssetKind::AnimationClip, "x", "clip length -1"},
    {"ManifestNotJson", [] { return One(AssetKind::Manifest, {'{', '"'}); }, false, AssetKind::Manifest, "x",
     "Manifest \"x\" refused: not JSON"},
    {"PrefabNotJson", [] { return One(AssetKind::Prefab, {'[', '1'}); }, false, AssetKind::Prefab, "x",
     "Prefab \"x\" refused: not JSON"},
};

class AssetBundleDamage : public ::testing::TestWithParam<Damage> {};

// Runs each row once: either the file does not open, or it opens and the one entry asked for does
// not load. The log must say why in both cases.
TEST_P(AssetBundleDamage, GivesNothingAndALogLine) {
  const Damage& row = GetParam();
  // In place before FromBytes, which is what logs when the file is refused on opening.
  test::LogCapture log;
  const auto bundle = AssetBundle::FromBytes(row.bytes(), "damaged");
  EXPECT_EQ(bundle == nullptr, row.refusedAtOpen);
  if (bundle) {
    EXPECT_EQ(bundle->LoadNow(row.entry, row.kind), nullptr);
  }
  EXPECT_TRUE(log.Contains(row.logged)) << (log.lines().empty() ? "(no log line)" : log.lines().back());
}

// Loads every row again while watching the largest single allocation. A count read from the file
// must be compared with the bytes at hand before a buffer of that size is made: the file that
// claims 4294967295 entries is 32 bytes long and so may cause at most 16 * 32 + 4096 = 4608 bytes
// at once.
TEST_P(AssetBundleDamage, AllocatesNoMoreThanTheFileJustifies) {
  const Damage& row = GetParam();
  // Built before the watch starts, so the row's own buffers do not count.
  const std::vector<uint8_t> bytes = row.bytes();
  test::LogCapture log;
  // Shared by all tests in the process, so the value of the row before has to be cleared.
  test::AllocationWatch::largest = 0;
  test::AllocationWatch::watching = true;
  const auto bundle = AssetBundle::FromBytes(bytes, "damaged");
  if (bundle) bundle->LoadNow(row.entry, row.kind);
  // Switched off before the check, so that GoogleTest's own allocations stay out of the result.
  test::AllocationWatch::watching = false;
  // The largest honest need here is a copy of the file or a few times its size in floats.
  EXPECT_LE(test::AllocationWatch::largest.load(), 16 * bytes.size() + 4096);
}

INSTANTIATE_TEST_SUITE_P(Files, AssetBundleDamage, ::testing::ValuesIn(kDamage), test::RowName());

// Tries each length from 0 to one byte short of the whole. A cut within the resources must be
// refused on opening too, because the table then names bytes beyond the end.
TEST(AssetBundleDamage, FileCutAnywhereIsRefused) {
  const std::vector<uint8_t> whole = EveryKind().Bytes();
  for (size_t size = 0; size < whole.size(); ++size) {
    // A new capture for each length, so the count of 1 means one refusal line per file.
    test::LogCapture log;
    EXPECT_EQ(AssetBundle::FromBytes(std::vector<uint8_t>(whole.begin(), whole.begin() + size), "cut"), nullptr)
        << "cut at " << size;
    EXPECT_EQ(log.Count("AssetBundle \"cut\" refused"), 1u) << "cut at " << size;
  }
}

struct Cut {
  const char* name;
  AssetKind kind;
  // Gives the encoded resource alone, without a bundle around it.
  std::function<std::vector<uint8_t>()> encode;
};

void PrintTo(const Cut& row, std::ostream* os) { *os << row.name; }

class AssetBundleResourceCut : public ::testing::TestWithParam<Cut> {};

// Here the resource is cut and not the file: the bundle is written around the shorter bytes, so it
// must open, and the decoder has to notice that its data ends early.
TEST_P(AssetBundleResourceCut, ResourceCutAnywhereIsRefused) {
  const Cut& row = GetParam();
  const std::vector<uint8_t> whole = row.encode();
  // Starts at 0, so an empty resource is refused as well.
  for (size_t size = 0; size < whole.size(); ++size) {
    test::LogCapture log;
    const auto bundle = AssetBundle::FromBytes(One(row.kind, {whole.begin(), whole.begin() + size}), "cut");
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->LoadNow("x", row.kind), nullptr) << "cut at " << size;
    EXPECT_TRUE(log.Contains("not loaded")) << "cut at " << size;
  }
}

// This fits only kinds where no shortened form is valid. A JSON object stays incomplete until its
// last brace, and the binary formats state their counts; a text cut between two characters would
// still be a good text.
INSTANTIATE_TEST_SUITE_P(
    Kinds, AssetBundleResourceCut,
    ::testing::Values(Cut{"Mesh", AssetKind::Mesh, [] { return BundleWriter::EncodeMesh(bundletest::SampleMesh(1)); }},
                      Cut{"Audio", AssetKind::AudioClip,
                          [] { return BundleWriter::EncodeAudio(*Clip("c", {0.5f, -0.5f, 0.25f, 0}, 2)); }},
                      Cut{"AnimationClip", AssetKind::AnimationClip,
                          [] { return BundleWriter::EncodeAnimationClip(bundletest::SampleClip()); }},
                      Cut{"Prefab", AssetKind::Prefab,
                          [] { return std::vector<uint8_t>(kPrefabWithMesh, kPrefabWithMesh + strlen(kPrefabWithMesh)); }},
                      Cut{"Manifest", AssetKind::Manifest,
                          [] {
                            // Kept in a variable because begin and end must come from the same
                            // string.
                            const std::string m = R"({"bundles":{"a":{"dependencies":["b"]}}})";
                            return std::vector<uint8_t>(m.begin(), m.end());
                          }}),
    test::RowName());

struct PngDamage {
  const char* name;
  // Changes the picture in place. It must leave the start of the header readable, since the test
  // needs Decode to succeed.
  std::function<void(std::vector<uint8_t>&)> damage;
};

void PrintTo(const PngDamage& row, std::ostream* os) { *os << row.name; }

class PictureDamage : public ::testing::TestWithParam<PngDamage> {};

// Decode accepts the picture from its header, and the damage shows only when the pixels are
// wanted. So a picture that loaded can still fail here, and callers have to look at the result of
// DecodePixels.
TEST_P(PictureDamage, DecodePixelsIsFalseWithALogLine) {
  std::vector<uint8_t> png = bundletest::SamplePng(16, 16);
  GetParam().damage(png);
  std::string why;
  const auto picture = engine::PictureAsset::Decode(png, "damaged", why);
  ASSERT_NE(picture, nullptr) << why;
  test::LogCapture log;
  // Filled with values beforehand to show that a failed decode leaves the caller's buffer as it
  // was, neither cleared nor half written.
  std::vector<uint8_t> rgba{1, 2, 3};
  EXPECT_FALSE(picture->DecodePixels(rgba));
  EXPECT_EQ(rgba, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_TRUE(log.Contains("Picture \"damaged\" not decoded")) << (log.lines().empty() ? "" : log.lines().back());
}

// The signature takes 8 bytes and the header chunk 25, so the next chunk starts at 33: a cut at 40
// falls in its first fields. Byte 29 is the first of the header's checksum. The last 16 bytes are
// the 12-byte end chunk and the checksum before it, so the second cut removes both. Scrambling
// starts at 41, the first data byte of that second chunk, and spares those last 16.
INSTANTIATE_TEST_SUITE_P(
    Pngs, PictureDamage,
    ::testing::Values(PngDamage{"CutAfterTheHeader", [](std::vector<uint8_t>& png) { png.resize(40); }},
                      PngDamage{"CutInTheImageData", [](std::vector<uint8_t>& png) { png.resize(png.size() - 16); }},
                      PngDamage{"HeaderChecksumWrong", [](std::vector<uint8_t>& png) { png[29] ^= 0xFF; }},
                      PngDamage{"ImageDataScrambled",
                                [](std::vector<uint8_t>& png) {
                                  for (size_t i = 41; i + 16 < png.size(); ++i) png[i] = static_cast<uint8_t>(i * 7);
                                }}),
    test::RowName());

// ---- Asynchronous loads ---------------------------------------------------------------------------

TEST(AssetBundleLoadAsync, CompletesOnALaterFrame) {
  // The engine has to exist before the request, because the load is completed by one of its
  // frames.
  test::TestEngine te;
  const auto bundle = Build(EveryKind());
  const auto load = bundle->LoadAsync("body", AssetKind::Mesh);
  // Although the bytes are already in memory, the caller never sees the load done straight after
  // asking.
  EXPECT_FALSE(load->done());
  te.Advance(0.016);
  ASSERT_TRUE(load->done());
  ASSERT_NE(load->asset(), nullptr);
  ExpectSameMesh(bundletest::SampleMesh(), *load->asset());
}

TEST(AssetBundleLoadAsync, RequestedDuringAFrameCompletesOnTheNextOne) {
  test::TestEngine te;
  const auto bundle = Build(EveryKind());
  std::shared_ptr<engine::AssetLoad> load;
  // Posted to the queue so that the request is made while a frame is running. The references it
  // captures stay good because the queue runs inside Advance, before this test returns.
  te.engine().queue().Post([&] { load = bundle->LoadAsync("word", AssetKind::Text); });
  te.Advance(0.016);
  ASSERT_NE(load, nullptr);
  // The frame that made the request must not complete it as well.
  EXPECT_FALSE(load->done());
  te.Advance(0.016);
  EXPECT_TRUE(load->done());
  EXPECT_NE(load->asset(), nullptr);
}

TEST(AssetBundleLoadAsync, LoadsCompleteInRequestOrderAcrossKinds) {
  test::TestEngine te;
  const auto bundle = Build(EveryKind());
  std::vector<std::shared_ptr<engine::AssetLoad>> loads;
  // After each request a marker notes how many loads are done when it runs: in request order
  // marker i sees exactly the first i + 1 done.
  std::vector<size_t> doneAtMarker;
  const auto marker = [&] {
    te.engine().queue().Post([&] {
      // Counts the finished loads at the moment the marker runs, not when it was posted.
      size_t done = 0;
      for (const auto& l : loads) done += l->done() ? 1 : 0;
      doneAtMarker.push_back(done);
    });
  };
  for (const auto& e : bundle->entries()) {
    // The load is stored before its marker is posted. Turned round, marker i would stand in front
    // of load i and see only i done.
    loads.push_back(bundle->LoadAsync(e.name, e.kind));
    marker();
  }
  // A load that cannot succeed takes its turn like the rest, so the order must not depend on the
  // result.
  loads.push_back(bundle->LoadAsync("missing", AssetKind::Font));
  marker();
  loads.push_back(bundle->LoadAsync("word", AssetKind::Text));
  marker();
  te.Advance(0.016);
  // Eight entries and two further requests make ten loads, so the list is 1 to 10. One marker out
  // of turn changes it.
  std::vector<size_t> want;
  for (size_t i = 0; i < loads.size(); ++i) want.push_back(i + 1);
  EXPECT_EQ(doneAtMarker, want);
  for (size_t i = 0; i < bundle->entries().size(); ++i) {
    ASSERT_NE(loads[i]->asset(), nullptr) << bundle->entries()[i].name;
    EXPECT_EQ(loads[i]->asset()->kind(), bundle->entries()[i].kind);
  }
  // The last but one is the missing font, done but empty. The word asked for after it must still
  // arrive.
  EXPECT_EQ(loads[loads.size() - 2]->asset(), nullptr);
  EXPECT_NE(loads.back()->asset(), nullptr);
}

TEST(AssetBundleLoadAsync, UnloadAfterTheRequestStillCompletes) {
  test::TestEngine te;
  auto bundle = Build(EveryKind());
  const auto mesh = bundle->LoadAsync("body", AssetKind::Mesh);
  const auto clip = bundle->LoadAsync("你好", AssetKind::AudioClip);
  bundle->Unload();
  // Drops the test's only reference as well, so a pending load has to keep what it needs alive by
  // itself.
  bundle.reset();
  te.Advance(0.016);
  ASSERT_TRUE(mesh->done());
  ASSERT_TRUE(clip->done());
  EXPECT_NE(mesh->asset(), nullptr);
  ASSERT_NE(clip->asset(), nullptr);
  EXPECT_EQ(clip->asset()->name(), "你好");
}

TEST(AssetBundleLoadAsync, RequestAfterUnloadCompletesEmptyOnALaterFrame) {
  test::TestEngine te;
  const auto bundle = Build(EveryKind());
  // Unloaded before the request this time, so there are no bytes to decode. The failure still
  // arrives on a later frame, so a caller meets the same order of events as with a success.
  bundle->Unload();
  test::LogCapture log;
  const auto load = bundle->LoadAsync("body", AssetKind::Mesh);
  EXPECT_FALSE(load->done());
  te.Advance(0.016);
  EXPECT_TRUE(load->done());
  EXPECT_EQ(load->asset(), nullptr);
  EXPECT_TRUE(log.Contains("\"test\" is unloaded: mesh \"body\" not loaded"));
}

TEST(AssetBundleLoadAsync, DamagedResourceCompletesEmptyWithALogLine) {
  test::TestEngine te;
  // 0xFF occurs nowhere in valid UTF-8. The bundle around it is sound and opens; only the text is
  // refused.
  const auto bundle = AssetBundle::FromBytes(One(AssetKind::Text, {0xFF}), "bad");
  test::LogCapture log;
  const auto load = bundle->LoadAsync("x", AssetKind::Text);
  te.Advance(0.016);
  EXPECT_TRUE(load->done());
  EXPECT_EQ(load->asset(), nullptr);
  EXPECT_TRUE(log.Contains("text \"x\" not loaded: invalid UTF-8 at byte 0"));
}

TEST(AssetBundleLoadAsync, WithoutAnEngineCompletesEmptyAtOnce) {
  // A precondition: the engines of the tests before this one must be gone, or the request would
  // wait for a frame that nobody runs.
  ASSERT_EQ(engine::Engine::Current(), nullptr);
  const auto bundle = Build(EveryKind());
  test::LogCapture log;
  const auto load = bundle->LoadAsync("body", AssetKind::Mesh);
  // Without an engine no frame will come, so the load is done on return. This is the one case in
  // these tests where done() is true straight after the request.
  EXPECT_TRUE(load->done());
  EXPECT_EQ(load->asset(), nullptr);
  EXPECT_TRUE(log.Contains("\"test\": no engine to load mesh \"body\""));
}

}  // namespace
