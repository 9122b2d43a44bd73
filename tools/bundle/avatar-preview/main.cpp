// avatar-preview: a PNG of the avatar as the bundles hold it, for a look before the renderer
// exists. Loads the body and one outfit from a streaming-assets folder, builds both as scene roots
// at the origin on a manual clock, lets the cloth settle for a number of 1/60 s frames, then draws
// every active skinned mesh (deformed, or the cloth's particles where a cloth runs) flat-shaded in
// two orthographic views side by side: the front (looking at the face, the figure's left on the
// right) and the figure's right side (facing right), one scale for both, a line at the floor.
// One colour per mesh node; back faces are drawn darker, or magenta with --mark-backfaces, so
// inside-out parts stand out. Prints each mesh's size and bounds, and how far its cloth moved.
//
// Usage: avatar-preview [--assets <folder>] [--outfit <name>|none] [--settle N] [--out <file.png>]
//                       [--size WxH] [--only <path part>] [--region <y0>:<y1>] [--palette]
//                       [--mark-backfaces] [--state <parameter>[=<int>] --at <seconds>]
// --assets defaults to the build's streaming-assets folder, --outfit to vessa_nursecloth, --out to
// avatar-<outfit>.png. --palette colours each triangle from the shared palette picture its UVs
// point into, as the renderer will, instead of one colour per mesh. --only draws just the meshes
// whose node path contains the text; --region fits the views to a band of world heights (metres),
// for a close look at the head or a hem. --state gives the body's animator the state machine
// "vessa_ani" of the bundle "vessascene", runs one frame, writes the parameter (a trigger is set;
// a bool is set true and an int to the value, each after "idle" is set false, as the avatar leaves
// its rest for a gesture), then runs --at seconds of 1/60 s frames before drawing (after --settle).
// With --state the outfit's meshes are bound to the body's bones of the same names, as the avatar
// dresses, so the outfit follows the gesture.
// Exit code 0 when the PNG is written; 1 for a missing or damaged bundle or prefab, or a failed
// write; 2 for a wrong call.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BuildError.h"
#include "PngWriter.h"
#include "Rasteriser.h"
#include "platform/Engine.h"
#include "platform/ManualClock.h"
#include "platform/Node.h"
#include "platform/assets/AssetBundle.h"
#include "platform/assets/PictureAsset.h"
#include "platform/assets/Prefab.h"
#include "platform/anim/Animator.h"
#include "platform/anim/StateMachine.h"
#include "platform/mesh/Cloth.h"
#include "platform/mesh/SkinnedMesh.h"

namespace {

using engine::Vec3;
using preview::Colour;
using preview::ScreenPoint;

struct Options {
  std::string assets = AVATAR_PREVIEW_DEFAULT_ASSETS;
  std::string outfit = "vessa_nursecloth";
  int settle = 0;
  std::string out;
  int width = 800, height = 600;
  bool markBackFaces = false;
  bool palette = false;  // colour by the meshes' UVs in the shared palette picture
  std::string only;  // draw only the meshes whose path contains this
  bool region = false;
  float regionLow = 0, regionHigh = 0;  // world heights the views are fitted to
  std::string state;  // the animator parameter to write, empty for the rest pose
  bool stateHasValue = false;
  int stateValue = 0;  // for an int parameter
  float at = -1;  // seconds run after the write
};

// One mesh as drawn: world-space corners and the mesh's triangles.
struct Surface {
  std::string path;
  Colour colour;
  std::vector<Vec3> positions;
  std::vector<uint32_t> indices;
  std::vector<engine::Vec2> uvs;
  bool cloth = false;
  float clothOffset = 0;  // how far the cloth's particles moved from the skin, at most
};

// An orthographic view: which world axis points right on screen, and which way is towards the viewer.
struct View {
  Vec3 right;
  Vec3 towardsViewer;
};

constexpr int kMaxSettleFrames = 100000;
constexpr int kMaxSide = 8192;
const Colour kBackground{214, 222, 230};
const Colour kGuide{150, 158, 168};
const Colour kMarked{255, 0, 255};

int Fail(const std::string& message) {
  std::fprintf(stderr, "avatar-preview: error: %s\n", message.c_str());
  return 1;
}

bool ParseInt(const std::string& text, int low, int high, int& out) {
  try {
    size_t used = 0;
    const long v = std::stol(text, &used);
    if (used != text.size() || v < low || v > high) return false;
    out = static_cast<int>(v);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool ParseFloat(const std::string& text, float& out) {
  try {
    size_t used = 0;
    const float v = std::stof(text, &used);
    if (used != text.size() || !std::isfinite(v) || std::fabs(v) > 100) return false;
    out = v;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--assets" && hasValue) {
      o.assets = argv[++i];
    } else if (arg == "--outfit" && hasValue) {
      o.outfit = argv[++i];
    } else if (arg == "--settle" && hasValue) {
      if (!ParseInt(argv[++i], 0, kMaxSettleFrames, o.settle)) return false;
    } else if (arg == "--out" && hasValue) {
      o.out = argv[++i];
    } else if (arg == "--size" && hasValue) {
      const std::string size = argv[++i];
      const size_t x = size.find('x');
      if (x == std::string::npos || !ParseInt(size.substr(0, x), 64, kMaxSide, o.width) ||
          !ParseInt(size.substr(x + 1), 64, kMaxSide, o.height)) {
        return false;
      }
    } else if (arg == "--only" && hasValue) {
      o.only = argv[++i];
    } else if (arg == "--region" && hasValue) {
      const std::string band = argv[++i];
      const size_t colon = band.find(':');
      if (colon == std::string::npos || !ParseFloat(band.substr(0, colon), o.regionLow) ||
          !ParseFloat(band.substr(colon + 1), o.regionHigh) || !(o.regionHigh - o.regionLow > 0.01f)) {
        return false;
      }
      o.region = true;
    } else if (arg == "--state" && hasValue) {
      const std::string text = argv[++i];
      const size_t equals = text.find('=');
      o.state = text.substr(0, equals);
      if (equals != std::string::npos) {
        if (!ParseInt(text.substr(equals + 1), -1000000, 1000000, o.stateValue)) return false;
        o.stateHasValue = true;
      }
      if (o.state.empty()) return false;
    } else if (arg == "--at" && hasValue) {
      if (!ParseFloat(argv[++i], o.at) || o.at < 0) return false;
    } else if (arg == "--palette") {
      o.palette = true;
    } else if (arg == "--mark-backfaces") {
      o.markBackFaces = true;
    } else {
      return false;
    }
  }
  if (o.out.empty()) o.out = "avatar-" + o.outfit + ".png";
  if (o.state.empty() != (o.at < 0)) return false;  // --state and --at come together
  return !o.outfit.empty();
}

// The palette picture the avatar's UVs point into, as RGBA; false with an error message.
struct Palette {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;

  // The cell under a triangle's UVs (their mean), or `fallback` without UVs.
  Colour At(const std::vector<engine::Vec2>& uvs, uint32_t a, uint32_t b, uint32_t c, Colour fallback) const {
    if (rgba.empty() || a >= uvs.size() || b >= uvs.size() || c >= uvs.size()) return fallback;
    const float u = (uvs[a].x + uvs[b].x + uvs[c].x) / 3, v = (uvs[a].y + uvs[b].y + uvs[c].y) / 3;
    if (!std::isfinite(u) || !std::isfinite(v)) return fallback;
    const auto x = static_cast<uint32_t>(std::clamp(u, 0.0f, 1.0f) * (width - 1) + 0.5f);
    const auto y = static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * (height - 1) + 0.5f);
    const size_t i = (static_cast<size_t>(y) * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2]};
  }
};

bool LoadPalette(const std::string& folder, Palette& out, std::string& error) {
  const std::string path = folder + "/vessacommon";
  const auto bundle = engine::AssetBundle::Open(path);
  if (!bundle) {
    error = "cannot open the bundle " + path;
    return false;
  }
  const auto picture =
      std::dynamic_pointer_cast<const engine::PictureAsset>(bundle->LoadNow("vessa_palette", engine::AssetKind::Picture));
  if (!picture || !picture->DecodePixels(out.rgba)) {
    error = "the bundle " + path + " holds no readable picture \"vessa_palette\"";
    return false;
  }
  out.width = picture->width();
  out.height = picture->height();
  return true;
}

// The prefab named like its bundle ("vessa_body" in "vessa_body.prefab"), or an error message.
std::shared_ptr<const engine::Prefab> LoadPrefab(const std::string& folder, const std::string& name,
                                                 std::string& error) {
  const std::string path = folder + "/" + name + ".prefab";
  const auto bundle = engine::AssetBundle::Open(path);
  if (!bundle) {
    error = "cannot open the bundle " + path;
    return nullptr;
  }
  auto prefab = std::dynamic_pointer_cast<const engine::Prefab>(bundle->LoadNow(name, engine::AssetKind::Prefab));
  if (!prefab) error = "the bundle " + path + " holds no prefab \"" + name + "\"";
  return prefab;
}

// The avatar's state machine "vessa_ani" from the bundle "vessascene", or an error message.
std::shared_ptr<const engine::StateMachine> LoadStateMachine(const std::string& folder, std::string& error) {
  const std::string path = folder + "/vessascene";
  const auto bundle = engine::AssetBundle::Open(path);
  if (!bundle) {
    error = "cannot open the bundle " + path;
    return nullptr;
  }
  auto machine = std::dynamic_pointer_cast<const engine::StateMachine>(
      bundle->LoadNow("vessa_ani", engine::AssetKind::StateMachine));
  if (!machine) error = "the bundle " + path + " holds no state machine \"vessa_ani\"";
  return machine;
}

// Writes the parameter `name` by its kind: a trigger is set; a bool is set true and an int to
// `value`, each after "idle" is set false. False with an error message for an unknown parameter or
// an int without a value.
bool WriteParameter(engine::Animator& animator, const Options& o, std::string& error) {
  const auto& parameters = animator.parameters();
  const auto found = std::find_if(parameters.begin(), parameters.end(),
                                  [&](const engine::StateMachineParameter& p) { return p.name == o.state; });
  if (found == parameters.end()) {
    error = "the state machine has no parameter \"" + o.state + "\"";
    return false;
  }
  switch (found->kind) {
    case engine::ParameterKind::Trigger:
      animator.SetTrigger(o.state);
      return true;
    case engine::ParameterKind::Bool:
      animator.SetBool("idle", false);
      animator.SetBool(o.state, true);
      return true;
    case engine::ParameterKind::Int:
      if (!o.stateHasValue) {
        error = "the parameter \"" + o.state + "\" is an int: give it as --state " + o.state + "=<int>";
        return false;
      }
      animator.SetBool("idle", false);
      animator.SetInteger(o.state, o.stateValue);
      return true;
  }
  error = "the parameter \"" + o.state + "\" is of an unknown kind";
  return false;
}

// The node called `name` in the tree under `node` (depth first), or nullptr.
engine::Node* FindByName(engine::Node& node, const std::string& name) {
  if (node.name() == name) return &node;
  for (size_t i = 0; i < node.childCount(); ++i) {
    if (engine::Node* found = FindByName(*node.child(i), name)) return found;
  }
  return nullptr;
}

// Points the bones of every skinned mesh under `outfit` at the body's bones of the same names, as
// the avatar does when it dresses, so the outfit follows the animated body; a bone the body lacks
// keeps the outfit's own.
void BindToBody(engine::Node& outfit, engine::Node& body) {
  if (auto* skin = outfit.GetComponent<engine::SkinnedMesh>()) {
    for (auto& bone : skin->bones) {
      if (!bone) continue;
      if (engine::Node* own = FindByName(body, bone->name())) bone = own;
    }
    if (skin->rootBone) {
      if (engine::Node* own = FindByName(body, skin->rootBone->name())) skin->rootBone = own;
    }
  }
  for (size_t i = 0; i < outfit.childCount(); ++i) BindToBody(*outfit.child(i), body);
}

const Colour kPalette[] = {{231, 196, 170}, {86, 120, 196},  {222, 94, 94},  {96, 176, 112},
                           {238, 200, 80},  {150, 104, 190}, {70, 170, 180}, {240, 150, 60},
                           {120, 84, 60},   {190, 190, 196}, {60, 72, 96},   {210, 120, 170}};
constexpr size_t kPaletteSize = sizeof(kPalette) / sizeof(kPalette[0]);

// A palette slot from the node name's hash; a slot another mesh of the picture holds already
// passes to the next free one, so two meshes share a colour only when there are more meshes than
// colours.
Colour PaletteColour(const std::string& name, std::vector<bool>& taken) {
  uint32_t h = 2166136261u;
  for (unsigned char c : name) h = (h ^ c) * 16777619u;
  size_t slot = h % kPaletteSize;
  for (size_t tries = 0; tries < kPaletteSize && taken[slot]; ++tries) slot = (slot + 1) % kPaletteSize;
  taken[slot] = true;
  return kPalette[slot];
}

bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Every active skinned mesh with a mesh under `node`, deformed into world space.
void Collect(const engine::Node& node, const std::string& prefix, std::vector<bool>& taken,
             std::vector<Surface>& out) {
  const std::string path = prefix.empty() ? node.name() : prefix + "/" + node.name();
  if (!node.activeInHierarchy()) return;
  const auto* skin = node.GetComponent<engine::SkinnedMesh>();
  if (skin && skin->mesh) {
    Surface s;
    s.path = path;
    s.colour = PaletteColour(node.name(), taken);
    skin->Deform(s.positions);
    s.indices = skin->mesh->indices;
    s.uvs = skin->mesh->uvs;
    const auto* cloth = node.GetComponent<engine::Cloth>();
    if (cloth && cloth->running() && cloth->particles().size() == s.positions.size()) {
      s.cloth = true;
      for (size_t i = 0; i < s.positions.size(); ++i) {
        s.clothOffset = std::max(s.clothOffset, engine::Length(cloth->particles()[i] - s.positions[i]));
      }
      s.positions = cloth->particles();
    }
    out.push_back(std::move(s));
  }
  for (size_t i = 0; i < node.childCount(); ++i) Collect(*node.child(i), path, taken, out);
}

void PrintSurface(const Surface& s) {
  Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
  size_t broken = 0;
  for (const Vec3& p : s.positions) {
    if (!Finite(p)) {
      ++broken;
      continue;
    }
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  std::printf("  %s\n      %6zu verts %6zu tris  x %6.3f..%6.3f  y %6.3f..%6.3f  z %6.3f..%6.3f", s.path.c_str(),
              s.positions.size(), s.indices.size() / 3, lo.x, hi.x, lo.y, hi.y, lo.z, hi.z);
  if (s.cloth) std::printf("  cloth, up to %.3f m off the skin", s.clothOffset);
  if (broken) std::printf("  %zu non-finite", broken);
  std::printf("\n");
}

// Draws every surface into the panel [left, left + panelWidth) seen from `view`, `scale` pixels
// per metre, the world point `centre` at the panel's middle and `floorY` (world y) at `floorRow`.
void DrawView(preview::Rasteriser& r, const std::vector<Surface>& surfaces, const View& view, float left,
              float panelWidth, float scale, float centre, float floorRow, bool markBackFaces, const Palette& palette) {
  const Vec3 light = [&] {
    const Vec3 l = view.towardsViewer + Vec3{0, 0.6f, 0} - view.right * 0.4f;
    return l * (1.0f / engine::Length(l));
  }();
  const auto project = [&](Vec3 p) {
    return ScreenPoint{left + panelWidth * 0.5f + (engine::Dot(p, view.right) - centre) * scale, floorRow - p.y * scale,
                       -engine::Dot(p, view.towardsViewer)};
  };
  for (const Surface& s : surfaces) {
    for (size_t t = 0; t + 2 < s.indices.size(); t += 3) {
      const uint32_t ia = s.indices[t], ib = s.indices[t + 1], ic = s.indices[t + 2];
      if (ia >= s.positions.size() || ib >= s.positions.size() || ic >= s.positions.size()) continue;
      const Vec3 a = s.positions[ia], b = s.positions[ib], c = s.positions[ic];
      Vec3 n = engine::Cross(b - a, c - a);
      const float length = engine::Length(n);
      if (!(length > 0) || !std::isfinite(length)) continue;
      n = n * (1.0f / length);
      const bool front = engine::Dot(n, view.towardsViewer) >= 0;
      Colour colour = kMarked;
      if (!front && markBackFaces) {
        r.DrawTriangle(project(a), project(b), project(c), colour);
        continue;
      }
      const Colour base = palette.At(s.uvs, ia, ib, ic, s.colour);
      const float lambert = std::max(0.0f, engine::Dot(front ? n : n * -1.0f, light));
      const float shade = (0.3f + 0.7f * lambert) * (front ? 1.0f : 0.55f);
      colour = {static_cast<uint8_t>(base.r * shade), static_cast<uint8_t>(base.g * shade),
                static_cast<uint8_t>(base.b * shade)};
      r.DrawTriangle(project(a), project(b), project(c), colour);
    }
  }
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: avatar-preview [--assets <folder>] [--outfit <name>|none] [--settle N] [--out <file.png>]\n"
                 "                      [--size WxH] [--only <path part>] [--region <y0>:<y1>] [--palette]\n"
                 "                      [--mark-backfaces] [--state <parameter>[=<int>] --at <seconds>]\n"
                 "  outfits: vessa_nursecloth (default), vessa_gongfacloth, vessa_sportswear\n");
    return 2;
  }

  Palette palette;
  if (o.palette) {
    std::string error;
    if (!LoadPalette(o.assets, palette, error)) return Fail(error);
  }

  auto clockOwner = std::make_unique<engine::ManualClock>();
  engine::ManualClock* clock = clockOwner.get();
  engine::Engine engine(std::move(clockOwner));

  std::vector<std::string> names{"vessa_body"};
  if (o.outfit != "none") names.push_back(o.outfit);
  std::vector<engine::Node*> roots;
  for (const auto& name : names) {
    std::string error;
    const auto prefab = LoadPrefab(o.assets, name, error);
    if (!prefab) return Fail(error);
    engine::Node* root = prefab->Instantiate(engine);
    if (!root) return Fail("the prefab \"" + name + "\" builds no nodes");
    roots.push_back(root);
  }
  for (int i = 0; i < o.settle; ++i) {
    clock->Advance(engine::Cloth::kFixedStep);
    engine.Frame();
  }
  engine::Animator* animator = nullptr;
  if (!o.state.empty()) {
    std::string error;
    const auto machine = LoadStateMachine(o.assets, error);
    if (!machine) return Fail(error);
    animator = roots[0]->GetComponent<engine::Animator>();
    if (!animator) return Fail("the body's root has no animator");
    animator->SetController(machine);
    for (size_t i = 1; i < roots.size(); ++i) BindToBody(*roots[i], *roots[0]);
    clock->Advance(engine::Cloth::kFixedStep);
    engine.Frame();
    if (!WriteParameter(*animator, o, error)) return Fail(error);
    const int frames = static_cast<int>(std::lround(o.at / engine::Cloth::kFixedStep));
    for (int i = 0; i < frames; ++i) {
      clock->Advance(engine::Cloth::kFixedStep);
      engine.Frame();
    }
  }

  std::vector<Surface> surfaces;
  std::vector<bool> taken(kPaletteSize, false);
  for (const auto* root : roots) Collect(*root, "", taken, surfaces);
  std::printf("avatar-preview: %s, %d frames settled, %zu meshes\n", o.outfit.c_str(), o.settle, surfaces.size());
  for (const auto& s : surfaces) PrintSurface(s);
  if (animator) {
    std::printf("avatar-preview: after %s for %.3f s: state \"%s\", normalised time %.3f%s\n", o.state.c_str(), o.at,
                animator->currentStateName().c_str(), animator->normalizedTime(),
                animator->inTransition() ? " (cross-fading)" : "");
  }
  if (!o.only.empty()) {
    std::erase_if(surfaces, [&](const Surface& s) { return s.path.find(o.only) == std::string::npos; });
  }
  if (surfaces.empty()) return Fail("no skinned mesh to draw");

  // One scale for both views, fitted to everything that is drawn (with the floor at y = 0 in
  // sight), so a part far off the figure shows as such instead of being cut away; with --region,
  // fitted to what lies in that band of heights.
  Vec3 lo{0, 0, 0}, hi{0, 0, 0};
  bool any = false;
  for (const auto& s : surfaces) {
    for (const Vec3& p : s.positions) {
      if (!Finite(p) || (o.region && (p.y < o.regionLow || p.y > o.regionHigh))) continue;
      if (!any) lo = hi = p;
      any = true;
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
  }
  if (!any) return Fail(o.region ? "nothing drawn lies in the region" : "every vertex is non-finite");
  if (o.region) {
    lo.y = o.regionLow;
    hi.y = o.regionHigh;
  } else {
    lo.y = std::min(lo.y, 0.0f);
  }
  const float margin = 0.06f * o.height;
  const float panel = o.width * 0.5f;
  const float across = std::max({hi.x - lo.x, hi.z - lo.z, 1e-3f});
  const float scale = std::min((panel - 2 * margin) / across, (o.height - 2 * margin) / std::max(hi.y - lo.y, 1e-3f));
  // World y = 0 sits on this row; the fitted band of heights is centred in the picture.
  const float floorRow = o.height * 0.5f + (lo.y + hi.y) * 0.5f * scale;

  preview::Rasteriser r(o.width, o.height, kBackground);
  r.DrawLine(0, floorRow, static_cast<float>(o.width), floorRow, kGuide);
  r.DrawLine(panel, 0, panel, static_cast<float>(o.height), kGuide);
  DrawView(r, surfaces, View{{1, 0, 0}, {0, 0, 1}}, 0, panel, scale, (lo.x + hi.x) * 0.5f, floorRow, o.markBackFaces, palette);
  DrawView(r, surfaces, View{{0, 0, 1}, {-1, 0, 0}}, panel, panel, scale, (lo.z + hi.z) * 0.5f, floorRow,
           o.markBackFaces, palette);

  try {
    const auto png = bundle::PngWriter::Encode(o.width, o.height, r.rgba());
    if (!WriteFile(o.out, png)) return Fail("cannot write " + o.out);
  } catch (const bundle::BuildError& e) {
    return Fail(std::string("PNG encoding: ") + e.what());
  }
  std::printf("avatar-preview: wrote %s (%dx%d, %.0f px per metre, %zu pixels covered)\n", o.out.c_str(), o.width,
              o.height, scale, r.coveredPixels());
  return 0;
}
