/*
 * Turns each planned bundle's source files into named resources, packs them with a writer, and
 * puts the results on disk. For each bundle, one pass over the source lists converts the files and
 * hands every resource to a duplicate check before the writer gets it; names used by prefabs and
 * state machines are queued and checked at the end. Building touches no output file, so a faulty
 * source stops the run before anything is replaced. Writing and pruning are separate steps that
 * take the finished list.
 */
#include "BundleBuilder.h"

#include <algorithm>
#include <boost/json.hpp>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "BuildError.h"
#include "BuildPlan.h"
#include "FontSubset.h"
#include "GltfConverter.h"
#include "PictureRecipe.h"
#include "PngWriter.h"
#include "PrefabSource.h"
#include "Resampler.h"
#include "SpeechSource.h"
#include "SpeechSynthesizer.h"
#include "StateMachineSource.h"
#include "platform/assets/AnimationClipAsset.h"
#include "platform/assets/BundleManifest.h"
#include "platform/assets/BundleWriter.h"
#include "platform/audio/AudioClip.h"

namespace bundle {

namespace fs = std::filesystem;
using engine::AssetKind;

namespace {

// The resources a bundle holds so far, to refuse duplicates and to check prefab references.
class Contents {
 public:
  explicit Contents(std::string bundle) : bundle_(std::move(bundle)) {}

  // The key is kind plus name, so a prefab and a mesh may share a name while two meshes may not.
  // The key is recorded first, so a refused resource never reaches the writer.
  void Add(engine::BundleWriter& writer, const std::string& name, AssetKind kind, std::vector<uint8_t> bytes,
           const std::string& source) {
    if (!names_.insert({engine::AssetKindName(kind), name}).second) {
      throw BuildError(source + ": bundle \"" + bundle_ + "\" already holds a " + engine::AssetKindName(kind) +
                       " named \"" + name + "\"");
    }
    writer.Add(name, kind, std::move(bytes));
  }
  // Only queues the references; nothing is looked up until CheckReferences.
  void Expect(const std::vector<ResourceRef>& refs, const std::string& source) {
    for (const auto& ref : refs) pending_.push_back({ref, source});
  }
  // Prefabs may name resources listed after them, so the check runs once the bundle is complete.
  void CheckReferences() const {
    for (const auto& [ref, source] : pending_) {
      // The lookup compares texts, so ref.kind must be spelled as engine::AssetKindName spells it.
      if (!names_.count({ref.kind, ref.name})) {
        throw BuildError(source + ": " + ref.where + " names " + ref.kind + " \"" + ref.name +
                         "\", which bundle \"" + bundle_ + "\" does not hold");
      }
    }
  }

 private:
  std::string bundle_;
  // Pairs of kind name and resource name.
  std::set<std::pair<std::string, std::string>> names_;
  // Each reference with the source file that made it, for the error message.
  std::vector<std::pair<ResourceRef, std::string>> pending_;
};

std::string Text(const boost::json::object& prefab) { return boost::json::serialize(prefab); }

}  // namespace

BundleBuilder::BundleBuilder(std::string assetsDir) : assetsDir_(std::move(assetsDir)) {}

// The order of the loops fixes the order of resources in the bundle, so moving one changes the
// bytes. A new loop must add its resources through contents, or references to them would be
// reported as missing.
BuiltBundle BundleBuilder::BuildOne(const BundlePlan& plan) {
  engine::BundleWriter writer;
  Contents contents(plan.name);
  const auto source = [&](const std::string& relative) { return (fs::path(assetsDir_) / relative).string(); };

  for (const auto& file : plan.pictures) {
    const Picture picture = PictureRecipe::Render(source(file));
    contents.Add(writer, picture.name, AssetKind::Picture, PngWriter::Encode(picture.width, picture.height, picture.rgba),
                 source(file));
  }
  for (const auto& file : plan.models) {
    ConvertedModel model = GltfConverter::ConvertFile(source(file));
    // A converted prefab does not pass through PrefabSource::Read as the hand-written ones do, so
    // it is checked here.
    PrefabSource::Check(model.prefab, source(file));
    contents.Expect(PrefabSource::References(model.prefab), source(file));
    const std::string text = Text(model.prefab);
    contents.Add(writer, model.name, AssetKind::Prefab, std::vector<uint8_t>(text.begin(), text.end()), source(file));
    for (const auto& mesh : model.meshes) {
      contents.Add(writer, mesh->name(), AssetKind::Mesh, engine::BundleWriter::EncodeMesh(*mesh), source(file));
    }
  }
  for (const auto& file : plan.prefabs) {
    const boost::json::object prefab = PrefabSource::Read(source(file));
    contents.Expect(PrefabSource::References(prefab), source(file));
    const std::string text = Text(prefab);
    // The name is not checked again here: this line counts on PrefabSource::Read to refuse a
    // prefab without a text under "name".
    contents.Add(writer, std::string(prefab.at("name").get_string()), AssetKind::Prefab,
                 std::vector<uint8_t>(text.begin(), text.end()), source(file));
  }
  for (const auto& file : plan.speech) {
    const std::vector<SpeechClip> clips = SpeechSource::Read(source(file));
    std::vector<SpeechSynthesizer::Request> requests;
    for (const SpeechClip& clip : clips) requests.push_back({clip.text, clip.voice});
    // All clips of one file are spoken in a single call, and spoken[i] is taken as the answer to
    // clips[i], so the requests must keep the order of the clips.
    const auto spoken = SpeechSynthesizer::Speak(requests);
    for (size_t i = 0; i < clips.size(); ++i) {
      const SpeechClip& clip = clips[i];
      // Speech arrives at the synthesizer's own rate and is brought to kClipRate: one second at
      // 22050 Hz becomes about 16000 samples.
      std::vector<float> samples = Resampler::Resample(spoken[i].samples, spoken[i].sampleRate, kClipRate);
      const auto audio = engine::AudioClip::Create(clip.name, std::move(samples), 1, kClipRate);
      if (!audio) throw BuildError(source(file) + ": clip \"" + clip.name + "\" cannot be made");
      contents.Add(writer, clip.name, AssetKind::AudioClip, engine::BundleWriter::EncodeAudio(*audio), source(file));
    }
  }
  for (const auto& file : plan.fonts) {
    FontFile font = FontSubset::Make(source(file));
    contents.Add(writer, font.name, AssetKind::Font, std::move(font.bytes), source(file));
  }
  for (const auto& file : plan.animations) {
    const ConvertedModel model = GltfConverter::ConvertFile(source(file));
    // Only the clips are used here, not the prefab or meshes, so a file without any would add
    // nothing to the bundle. The same glTF file may also be listed under models, where its clips
    // are left out.
    if (model.clips.empty()) throw BuildError(source(file) + ": has no animations");
    for (const auto& clip : model.clips) {
      contents.Add(writer, clip->name(), AssetKind::AnimationClip, engine::BundleWriter::EncodeAnimationClip(*clip),
                   source(file));
    }
  }
  for (const auto& file : plan.stateMachines) {
    const boost::json::object machine = StateMachineSource::Read(source(file));
    contents.Expect(StateMachineSource::References(machine), source(file));
    const std::string text = boost::json::serialize(machine);
    // "animation/x.json" is stored as "x", so files with the same stem in different folders
    // collide within a bundle and Add refuses the second.
    contents.Add(writer, fs::path(file).stem().string(), AssetKind::StateMachine,
                 std::vector<uint8_t>(text.begin(), text.end()), source(file));
  }
  // Must follow the last Add, as state machines queue references too.
  contents.CheckReferences();
  return BuiltBundle{plan.name, writer.Bytes()};
}

std::vector<BuiltBundle> BundleBuilder::Build() {
  // Read has already refused a bundle that bears the manifest's name, so the entry appended last
  // cannot clash with another.
  const BuildPlan plan = BuildPlan::Read((fs::path(assetsDir_) / "bundles.json").string());
  std::vector<BuiltBundle> out;
  engine::BundleManifest manifest;
  for (const BundlePlan& bundle : plan.bundles) {
    out.push_back(BuildOne(bundle));
    manifest.SetDependencies(bundle.name, bundle.dependencies);
  }
  engine::BundleWriter writer;
  writer.AddText(kManifestResource, AssetKind::Manifest, manifest.ToJson());
  out.push_back(BuiltBundle{plan.manifestName, writer.Bytes()});
  return out;
}

void BundleBuilder::Write(const std::string& folder, const std::vector<BuiltBundle>& bundles) {
  std::error_code ec;
  // A folder that already exists is no error; ec is set only when it cannot be made.
  fs::create_directories(folder, ec);
  if (ec) throw BuildError(folder + ": cannot be created: " + ec.message());
  for (const BuiltBundle& b : bundles) {
    const fs::path target = fs::path(folder) / b.name;
    // The temporary file sits in the target's own folder so that the rename stays within one file
    // system.
    const fs::path temporary = fs::path(folder) / ("." + b.name + ".partial");
    {
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(b.bytes.data()), static_cast<std::streamsize>(b.bytes.size()));
      // A failed open or write leaves the stream in a failed state, so this one test covers both.
      // The flush comes first because a full disk may show only when buffered bytes are pushed
      // out.
      if (!out.flush()) throw BuildError(temporary.string() + ": cannot be written");
    }
    // The block above has closed the stream by now, so the file is complete when it takes the
    // place of an older bundle.
    fs::rename(temporary, target, ec);
    if (ec) throw BuildError(target.string() + ": cannot be written: " + ec.message());
  }
}

// Pass the whole result of Build: the manifest bundle is kept only because it is in that list.
// Subfolders stay, while a ".bg.prefab.partial" left by a broken run is removed like any other
// stray file.
std::vector<std::string> BundleBuilder::Prune(const std::string& folder, const std::vector<BuiltBundle>& bundles) {
  std::set<std::string> keep;
  for (const BuiltBundle& b : bundles) keep.insert(b.name);
  std::vector<std::string> removed;
  std::error_code ec;
  // If the folder cannot be opened the loop does not run, and ec carries the error to the check
  // below.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || keep.count(name)) continue;
    if (fs::remove(entry.path(), ec)) removed.push_back(name);
  }
  if (ec) throw BuildError(folder + ": cannot be cleaned: " + ec.message());
  // Directory order is unspecified; sorting makes the returned list repeatable.
  std::sort(removed.begin(), removed.end());
  return removed;
}

}  // namespace bundle
