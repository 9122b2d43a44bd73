// An open bundle file: its table of contents and its bytes, and asynchronous loads of single
// resources by name and kind. The file is read whole at Open and checked (magic, version, table of
// contents inside the file); a file that fails any check gives nullptr and a log line. Unload drops
// the bytes: resources already decoded, and nodes built from them, stay; loads already requested
// still complete, because each holds its own reference to the bytes.
//
// A load completes on a later frame through the engine's main-thread queue, and the loads of one
// bundle complete in the order they were requested. A resource that is missing, of another kind, or
// damaged completes as empty (nullptr), with a log line for damage.
// Main thread only (decoding is done for the main thread; the bytes may be shared with a worker).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/Asset.h"
#include "platform/assets/AssetLoad.h"

namespace engine {

class AssetBundle {
 public:
  struct Entry {
    std::string name;
    AssetKind kind;
    uint64_t offset;
    uint64_t size;
  };

  // nullptr (and a log line naming the file and the fault) when the file cannot be read or is damaged.
  static std::shared_ptr<AssetBundle> Open(const std::string& path);
  // The same from bytes already in memory (tests, fuzzing); `label` names it in log lines.
  static std::shared_ptr<AssetBundle> FromBytes(std::vector<uint8_t> bytes, std::string label);

  const std::string& label() const { return label_; }
  const std::vector<Entry>& entries() const { return entries_; }
  const Entry* Find(std::string_view name, AssetKind kind) const;
  bool unloaded() const { return !data_; }

  // Starts a load; the result arrives on a later frame (see above). After Unload the load completes
  // as empty.
  std::shared_ptr<AssetLoad> LoadAsync(std::string_view name, AssetKind kind);
  // Decodes now, on the calling thread (the bundle tool, tests and fuzzing); nullptr as above.
  std::shared_ptr<const Asset> LoadNow(std::string_view name, AssetKind kind) const;
  void Unload();

 private:
  struct Data;
  AssetBundle() = default;
  // Decodes one entry of `data`; shared by LoadNow and the queued jobs of LoadAsync, which hold the
  // bytes themselves.
  static std::shared_ptr<const Asset> Decode(const Data& data, std::string_view name, AssetKind kind);
  std::string label_;
  std::vector<Entry> entries_;
  std::shared_ptr<const Data> data_;
};

}  // namespace engine
