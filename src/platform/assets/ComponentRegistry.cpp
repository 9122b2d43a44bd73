/*
 * Keeps the table from type name to the functions that add a component and read its fields, and
 * reads typed values from a prefab's JSON. Register and Find each bring in the platform's own
 * types first if that has not happened yet. The PrefabFields readers share one pattern: an absent
 * key gives false quietly, a wrong type gives false with a log line, and `out` is written only on
 * success.
 */
#include "platform/assets/ComponentRegistry.h"

#include <cmath>
#include <limits>

#include "platform/Log.h"
#include "platform/anim/Animator.h"
#include "platform/mesh/Cloth.h"
#include "platform/mesh/ClothCollider.h"
#include "platform/mesh/EyeController.h"
#include "platform/mesh/LipSync.h"
#include "platform/mesh/SkinnedMesh.h"

namespace engine {

namespace {

using Codecs = std::map<std::string, ComponentRegistry::Codec, std::less<>>;

// The map is built on the first call, so even a registration made during static initialization of
// another source file finds it ready.
Codecs& Entries() {
  static Codecs entries;
  return entries;
}

// The platform's types are there before the first lookup or registration, so a product type
// registered under the same name replaces them.
bool g_builtinsRegistered = false;

}  // namespace

void ComponentRegistry::RegisterBuiltins() {
  SkinnedMesh::RegisterType();
  Cloth::RegisterType();
  ClothCollider::RegisterType();
  EyeController::RegisterType();
  LipSync::RegisterType();
  Animator::RegisterType();
}

void ComponentRegistry::Register(std::string type, Codec codec) {
  if (!g_builtinsRegistered) {
    // Set before the call, because a Register made from within RegisterBuiltins would otherwise
    // start it over without end.
    g_builtinsRegistered = true;
    RegisterBuiltins();
  }
  // Replacing an entry assigns in place, and map nodes do not move, so a pointer Find returned
  // earlier stays valid and sees the new codec.
  Entries()[std::move(type)] = std::move(codec);
}

const ComponentRegistry::Codec* ComponentRegistry::Find(std::string_view type) {
  if (!g_builtinsRegistered) {
    g_builtinsRegistered = true;
    RegisterBuiltins();
  }
  Codecs& codecs = Entries();
  // The map's std::less<> allows this lookup by string_view without building a string.
  auto it = codecs.find(type);
  return it == codecs.end() ? nullptr : &it->second;
}

Node* PrefabFields::NodeAt(std::string_view path) const { return path.empty() ? &root_ : root_.Find(path); }

namespace {

void WrongType(const Node& node, std::string_view key, const char* expected) {
  Log::Error("Prefab field \"" + std::string(key) + "\" on \"" + node.name() + "\" is not " + expected);
}

// A JSON number as a double, or false for anything else.
bool AsDouble(const boost::json::value& v, double& out) {
  if (v.is_double()) {
    out = v.get_double();
  } else if (v.is_int64()) {
    out = static_cast<double>(v.get_int64());
  } else if (v.is_uint64()) {
    out = static_cast<double>(v.get_uint64());
  } else {
    return false;
  }
  return true;
}

bool AsFloat(const boost::json::value& v, float& out) {
  double d = 0;
  // The test is on the narrowed value: 1e39 is finite as a double but not as a float, so it is
  // refused.
  if (!AsDouble(v, d) || !std::isfinite(static_cast<float>(d))) return false;
  out = static_cast<float>(d);
  return true;
}

}  // namespace

bool PrefabFields::Number(std::string_view key, float& out) const {
  const boost::json::value* v = fields_.if_contains(key);
  if (!v) return false;
  if (!AsFloat(*v, out)) {
    WrongType(node_, key, "a number");
    return false;
  }
  return true;
}

bool PrefabFields::Integer(std::string_view key, int& out) const {
  const boost::json::value* v = fields_.if_contains(key);
  if (!v) return false;
  double d = 0;
  // A whole number written as a double passes: 3.0 gives 3, while 3.5 is refused. The range is
  // tested before the cast below, which is undefined for a value that int cannot hold.
  if (!AsDouble(*v, d) || d != std::floor(d) || d < std::numeric_limits<int>::min() ||
      d > std::numeric_limits<int>::max()) {
    WrongType(node_, key, "an integer");
    return false;
  }
  out = static_cast<int>(d);
  return true;
}

bool PrefabFields::Bool(std::string_view key, bool& out) const {
  const boost::json::value* v = fields_.if_contains(key);
  if (!v) return false;
  if (!v->is_bool()) {
    WrongType(node_, key, "true or false");
    return false;
  }
  out = v->get_bool();
  return true;
}

bool PrefabFields::String(std::string_view key, std::string& out) const {
  const boost::json::value* v = fields_.if_contains(key);
  if (!v) return false;
  if (!v->is_string()) {
    WrongType(node_, key, "a text");
    return false;
  }
  out = std::string(v->get_string());
  return true;
}

bool PrefabFields::Vector(std::string_view key, Vec3& out) const {
  const boost::json::value* v = fields_.if_contains(key);
  if (!v) return false;
  const boost::json::array* a = v->if_array();
  // Read into a local, so that [1, 2, "x"] fails on its last item without leaving `out` half
  // changed.
  Vec3 read;
  if (!a || a->size() != 3 || !AsFloat((*a)[0], read.x) || !AsFloat((*a)[1], read.y) || !AsFloat((*a)[2], read.z)) {
    WrongType(node_, key, "three numbers");
    return false;
  }
  out = read;
  return true;
}

}  // namespace engine
