// Decoding a mesh-heavy bundle: the avatar's body is a skinned mesh with every attribute and a few
// blend shapes. Opening checks the table of contents; loading decodes and checks the mesh. Both
// are measured at three mesh sizes, in bytes of bundle per second.
#include <benchmark/benchmark.h>

#include "platform/assets/AssetBundle.h"
#include "platform/assets/BundleWriter.h"
#include "platform/BundleSamples.h"

namespace {

using engine::AssetKind;

// A bundle of one mesh of about `vertices` vertices with eight blend shapes, and a few small
// resources around it.
std::vector<uint8_t> MeshBundle(size_t vertices) {
  engine::Mesh mesh = bundletest::SampleMesh(vertices / 2 - 1);
  while (mesh.blendShapes.size() < 8) mesh.blendShapes.push_back(mesh.blendShapes[mesh.blendShapes.size() % 2]);
  for (size_t i = 0; i < mesh.blendShapes.size(); ++i) mesh.blendShapes[i].name = "shape" + std::to_string(i);
  engine::BundleWriter w;
  w.AddText("body", AssetKind::Prefab, R"({"name":"body"})");
  w.Add("body", AssetKind::Mesh, engine::BundleWriter::EncodeMesh(mesh));
  w.Add("idle", AssetKind::AnimationClip, engine::BundleWriter::EncodeAnimationClip(bundletest::SampleClip()));
  return w.Bytes();
}

void BM_OpenBundle(benchmark::State& state) {
  const std::vector<uint8_t> bytes = MeshBundle(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    auto bundle = engine::AssetBundle::FromBytes(bytes, "bench");
    benchmark::DoNotOptimize(bundle);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_OpenBundle)->Arg(1000)->Arg(20000)->Arg(100000);

void BM_LoadMesh(benchmark::State& state) {
  const std::vector<uint8_t> bytes = MeshBundle(static_cast<size_t>(state.range(0)));
  const auto bundle = engine::AssetBundle::FromBytes(bytes, "bench");
  const size_t meshBytes = bundle->Find("body", AssetKind::Mesh)->size;
  for (auto _ : state) {
    auto mesh = bundle->LoadNow("body", AssetKind::Mesh);
    if (!mesh) state.SkipWithError("mesh not decoded");
    benchmark::DoNotOptimize(mesh);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * meshBytes));
  state.counters["vertices"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_LoadMesh)->Arg(1000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
