#include "platform/mesh/PrefabFieldLists.h"

#include <cmath>

#include "platform/Log.h"
#include "platform/Node.h"
#include "platform/assets/ComponentRegistry.h"

namespace engine {
namespace {

std::string Field(const PrefabFields& fields, std::string_view key) {
  return "Prefab field \"" + std::string(key) + "\" on \"" + fields.node().name() + "\"";
}

}  // namespace

Node* NodeAtPath(const PrefabFields& fields, std::string_view key, const std::string& path) {
  Node* node = fields.NodeAt(path);
  if (!node) Log::Error(Field(fields, key) + ": no node at \"" + path + "\"");
  return node;
}

bool ReadTextList(const PrefabFields& fields, std::string_view key, std::vector<std::string>& out) {
  const boost::json::value* v = fields.fields().if_contains(key);
  if (!v) return false;
  const boost::json::array* a = v->if_array();
  bool ok = a != nullptr;
  for (size_t i = 0; ok && i < a->size(); ++i) ok = (*a)[i].is_string();
  if (!ok) {
    Log::Error(Field(fields, key) + " is not a list of texts");
    return false;
  }
  out.clear();
  out.reserve(a->size());
  for (const auto& item : *a) out.emplace_back(item.get_string());
  return true;
}

bool ReadNumberList(const PrefabFields& fields, std::string_view key, std::vector<float>& out) {
  const boost::json::value* v = fields.fields().if_contains(key);
  if (!v) return false;
  const boost::json::array* a = v->if_array();
  std::vector<float> read;
  bool ok = a != nullptr;
  if (ok) read.reserve(a->size());
  for (size_t i = 0; ok && i < a->size(); ++i) {
    const boost::json::value& item = (*a)[i];
    double d = 0;
    if (item.is_double()) {
      d = item.get_double();
    } else if (item.is_int64()) {
      d = static_cast<double>(item.get_int64());
    } else if (item.is_uint64()) {
      d = static_cast<double>(item.get_uint64());
    } else {
      ok = false;
      break;
    }
    const auto f = static_cast<float>(d);
    ok = std::isfinite(f);
    read.push_back(f);
  }
  if (!ok) {
    Log::Error(Field(fields, key) + " is not a list of numbers");
    return false;
  }
  out = std::move(read);
  return true;
}

void LogOutOfRange(const PrefabFields& fields, std::string_view key, std::string_view range) {
  Log::Error(Field(fields, key) + " is not " + std::string(range) + "; left at its default");
}

}  // namespace engine
