// Bundle files come from outside: any bytes go through the reader and every decoder without a crash
// or an allocation the input does not justify. Each input is read three ways: as a whole bundle file
// (every entry loaded as every kind), as one resource of the kind its first byte picks (the rest of
// the input, so the decoders are reached without a valid table of contents), and as prefab text.
// What decodes must hold: a mesh passes Mesh::Valid, and a mesh, clip or animation written back
// decodes again to the same data; a prefab builds into the scene.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Log.h"
#include "platform/assets/AnimationClipAsset.h"
#include "platform/assets/AssetBundle.h"
#include "platform/assets/BundleWriter.h"
#include "platform/assets/ComponentRegistry.h"
#include "platform/assets/PictureAsset.h"
#include "platform/assets/Prefab.h"
#include "platform/audio/AudioClip.h"
#include "platform/mesh/Mesh.h"
#include "FuzzScene.h"
#include "support/TestEngine.h"

namespace {

using engine::AssetKind;

// A component that reads every kind of field and a reference, as the platform's components do.
class Reader : public engine::Component {
 public:
  float number = 0;
  int integer = 0;
  bool flag = false;
  std::string text;
  engine::Vec3 vector;
  engine::Handle<engine::Node> target;
};

struct Scene {
  Scene() {
    engine::Log::SetSink([](engine::LogLevel, const std::string&) {});
    engine::ComponentRegistry::Register<Reader>("Reader", [](Reader& r, const engine::PrefabFields& f) {
      f.Number("number", r.number);
      f.Integer("integer", r.integer);
      f.Bool("flag", r.flag);
      f.Vector("vector", r.vector);
      if (f.String("target", r.text)) r.target = f.NodeAt(r.text);
    });
  }
  test::TestEngine t;
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "check failed: %s\n", what);
  std::abort();
}

// The resource's encoding, written back and read again, encodes to the same bytes (the floats are
// compared as bits, so a NaN in the input is no false alarm).
template <class T>
void CheckRewrite(const T& asset, AssetKind kind, std::vector<uint8_t> (*encode)(const T&), const char* what) {
  const std::vector<uint8_t> first = encode(asset);
  engine::BundleWriter w;
  w.Add("x", kind, first);
  const auto bundle = engine::AssetBundle::FromBytes(w.Bytes(), "again");
  Check(bundle != nullptr, what);
  const auto again = std::dynamic_pointer_cast<const T>(bundle->LoadNow("x", kind));
  Check(again != nullptr, what);
  Check(encode(*again) == first, what);
}

void CheckDecoded(const std::shared_ptr<const engine::Asset>& asset) {
  if (!asset) return;
  if (const auto* mesh = dynamic_cast<const engine::Mesh*>(asset.get())) {
    Check(mesh->Valid(), "a decoded mesh is valid");
    CheckRewrite(*mesh, AssetKind::Mesh, &engine::BundleWriter::EncodeMesh, "a mesh written back reads the same");
  } else if (const auto* clip = dynamic_cast<const engine::AudioClip*>(asset.get())) {
    CheckRewrite(*clip, AssetKind::AudioClip, &engine::BundleWriter::EncodeAudio, "a clip written back reads the same");
  } else if (const auto* anim = dynamic_cast<const engine::AnimationClipAsset*>(asset.get())) {
    CheckRewrite(*anim, AssetKind::AnimationClip, &engine::BundleWriter::EncodeAnimationClip,
                 "an animation written back reads the same");
  } else if (const auto* picture = dynamic_cast<const engine::PictureAsset*>(asset.get())) {
    // Small pictures only: a large one costs its full pixel buffer, which says nothing new.
    std::vector<uint8_t> rgba;
    if (uint64_t{picture->width()} * picture->height() <= 64 * 64 && picture->DecodePixels(rgba)) {
      Check(rgba.size() == size_t{picture->width()} * picture->height() * 4, "pixels fill the picture");
    }
  } else if (const auto* prefab = dynamic_cast<const engine::Prefab*>(asset.get())) {
    Scene& scene = TheScene();
    engine::Node* root = prefab->Instantiate(scene.t.engine());
    Check(root != nullptr, "a prefab builds");
    scene.t.engine().DestroyImmediate(root);
    Check(scene.t.engine().rootCount() == 0, "a built prefab leaves nothing behind");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TheScene();
  engine::Log::SetEnabled(fuzz::FuzzScene::LogFor(size));
  const std::vector<uint8_t> bytes(data, data + size);

  if (const auto bundle = engine::AssetBundle::FromBytes(bytes, "fuzz")) {
    for (const auto& entry : bundle->entries()) {
      Check(entry.offset <= size && entry.size <= size - entry.offset, "entries lie inside the file");
      for (int kind = 1; kind <= 8; ++kind) CheckDecoded(bundle->LoadNow(entry.name, static_cast<AssetKind>(kind)));
    }
  }

  if (size > 0) {
    const auto kind = static_cast<AssetKind>(data[0] % 8 + 1);
    engine::BundleWriter w;
    w.Add("x", kind, std::vector<uint8_t>(data + 1, data + size));
    const auto one = engine::AssetBundle::FromBytes(w.Bytes(), "one");
    Check(one != nullptr, "a written bundle opens");
    CheckDecoded(one->LoadNow("x", kind));
  }

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto mesh = std::make_shared<engine::Mesh>("m");
  CheckDecoded(engine::Prefab::Parse(text, "text", [&](AssetKind kind, std::string_view) -> std::shared_ptr<const engine::Asset> {
    return kind == AssetKind::Mesh ? mesh : nullptr;
  }));
  engine::Log::SetEnabled(false);
  return 0;
}
