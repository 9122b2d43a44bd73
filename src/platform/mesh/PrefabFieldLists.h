// Reads the mesh components share for their prefab fields: node paths and lists of paths or
// numbers. A fault is logged naming the field and its node, and the caller leaves the field at
// its default. Main thread only (while a prefab is built).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Node;
class PrefabFields;

// The node at `path` (from the instance root, "" for the root), or nullptr with a log line.
Node* NodeAtPath(const PrefabFields& fields, std::string_view key, const std::string& path);
// An array of texts: false when absent (silently) or when it is anything else (logged).
bool ReadTextList(const PrefabFields& fields, std::string_view key, std::vector<std::string>& out);
// An array of finite numbers: false when absent (silently) or when it is anything else (logged).
bool ReadNumberList(const PrefabFields& fields, std::string_view key, std::vector<float>& out);
// Logs that a field's value is out of its range and is left at its default.
void LogOutOfRange(const PrefabFields& fields, std::string_view key, std::string_view range);

}  // namespace engine
