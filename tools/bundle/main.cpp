// vessa-bundle: builds the asset bundles and their manifest from the sources of an assets folder.
// Usage: vessa-bundle --assets <folder> --out <folder> [--prune] [--verbose]
// --prune removes the files of the output folder that this build does not write.
// Exit code 0 on success; 1 with a message naming the source and its fault; 2 for a wrong call.
#include <chrono>
#include <cstdio>
#include <string>

#include "BuildError.h"
#include "BundleBuilder.h"

int main(int argc, char** argv) {
  std::string assets, out;
  bool verbose = false, prune = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--assets" && i + 1 < argc) {
      assets = argv[++i];
    } else if (arg == "--out" && i + 1 < argc) {
      out = argv[++i];
    } else if (arg == "--prune") {
      prune = true;
    } else if (arg == "--verbose") {
      verbose = true;
    } else {
      assets.clear();
      break;
    }
  }
  if (assets.empty() || out.empty()) {
    std::fprintf(stderr, "usage: vessa-bundle --assets <folder> --out <folder> [--prune] [--verbose]\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  try {
    bundle::BundleBuilder builder(assets);
    const auto bundles = builder.Build();
    bundle::BundleBuilder::Write(out, bundles);
    if (prune) {
      for (const auto& name : bundle::BundleBuilder::Prune(out, bundles)) std::printf("vessa-bundle: removed %s\n", name.c_str());
    }
    size_t total = 0;
    for (const auto& b : bundles) {
      total += b.bytes.size();
      if (verbose) std::printf("  %-28s %9zu bytes\n", b.name.c_str(), b.bytes.size());
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    std::printf("vessa-bundle: %zu bundles, %zu bytes, in %lld ms\n", bundles.size(), total, static_cast<long long>(ms));
  } catch (const bundle::BuildError& e) {
    std::fprintf(stderr, "vessa-bundle: error: %s\n", e.what());
    return 1;
  }
  return 0;
}
