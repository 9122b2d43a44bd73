// The file format is described in BundleFormat.h.
#include "platform/assets/AssetBundle.h"

#include <fstream>
#include <map>
#include <span>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/anim/StateMachine.h"
#include "platform/assets/AnimationClipAsset.h"
#include "platform/assets/AudioCodec.h"
#include "platform/assets/BundleFormat.h"
#include "platform/assets/BundleManifest.h"
#include "platform/assets/ByteReader.h"
#include "platform/assets/FontAsset.h"
#include "platform/assets/MeshCodec.h"
#include "platform/assets/PictureAsset.h"
#include "platform/assets/Prefab.h"
#include "platform/assets/TextAsset.h"

namespace engine {

using namespace bundle_format;

// What a decode needs, shared by the bundle and its pending loads: the file's bytes and where each
// entry lies in them.
struct AssetBundle::Data {
  std::string label;
  std::vector<uint8_t> bytes;
  std::vector<Entry> entries;
  // Maps name and kind to a position in entries, so a mesh and a picture may share a name.
  std::map<std::pair<std::string, AssetKind>, size_t, std::less<>> index;

  // The pointer refers into entries and lives only as long as this Data.
  const Entry* Find(std::string_view name, AssetKind kind) const {
    auto it = index.find(std::pair<std::string, AssetKind>(name, kind));
    return it == index.end() ? nullptr : &entries[it->second];
  }
};

namespace {

// Logs and returns null, so each failed check in Open and FromBytes is a single return.
std::shared_ptr<AssetBundle> Refuse(const std::string& label, const std::string& why) {
  Log::Error("AssetBundle \"" + label + "\" refused: " + why);
  return nullptr;
}

// A range test over the enum: a kind added after StateMachine is refused until the upper bound
// moves, and it also needs a case in Decode and in AssetKindName.
bool KnownKind(uint8_t kind) {
  return kind >= static_cast<uint8_t>(AssetKind::Prefab) && kind <= static_cast<uint8_t>(AssetKind::StateMachine);
}

}  // namespace

// The stream opens at its end, so tellg gives the file size; the seek back to 0 must come before
// the read.
std::shared_ptr<AssetBundle> AssetBundle::Open(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return Refuse(path, "cannot open the file");
  const std::streamoff size = in.tellg();
  if (size < 0) return Refuse(path, "cannot read the file's size");
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return Refuse(path, "cannot read the file");
  return FromBytes(std::move(bytes), path);
}

// Checks run from the outside in: header, table of contents, then the place of each entry. The
// reader and the size tests use bytes, so it is moved into the shared Data only after the last
// check.
std::shared_ptr<AssetBundle> AssetBundle::FromBytes(std::vector<uint8_t> bytes, std::string label) {
  ByteReader r(bytes);
  char magic[4] = {};
  uint32_t version = 0, count = 0;
  std::span<const uint8_t> head;
  if (!r.Bytes(4, head) || !r.U32(version) || !r.U32(count)) {
    return Refuse(label, "truncated header (" + std::to_string(bytes.size()) + " bytes)");
  }
  std::copy(head.begin(), head.end(), magic);
  if (!std::equal(magic, magic + 4, kMagic)) return Refuse(label, "not a bundle file (wrong magic)");
  if (version != kVersion) return Refuse(label, "version " + std::to_string(version) + ", expected 1");
  // Tested before the reserve below, so that a damaged count cannot ask for a huge allocation.
  if (!r.Fits(count, kMinEntryBytes)) {
    return Refuse(label, std::to_string(count) + " entries cannot fit in " + std::to_string(bytes.size()) + " bytes");
  }
  auto data = std::make_shared<Data>();
  data->entries.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t kind = 0;
    uint16_t length = 0;
    Entry entry;
    if (!r.U8(kind) || !r.U16(length) || !r.String(length, entry.name) || !r.U64(entry.offset) ||
        !r.U64(entry.size)) {
      return Refuse(label, "truncated table of contents at entry " + std::to_string(i));
    }
    if (!KnownKind(kind)) return Refuse(label, "entry " + std::to_string(i) + " of unknown kind " + std::to_string(kind));
    // FirstInvalidByte equal to the name's size means that no bad byte was found.
    if (TextAsset::FirstInvalidByte(entry.name) != entry.name.size()) {
      return Refuse(label, "entry " + std::to_string(i) + " has a name that is not UTF-8");
    }
    entry.kind = static_cast<AssetKind>(kind);
    data->entries.push_back(std::move(entry));
  }
  // The reader now stands just past the table, and no entry's data may start before this point.
  // The ranges need a second loop because the table's end is known only once all entries are read.
  const uint64_t contentsEnd = r.position();
  for (size_t i = 0; i < data->entries.size(); ++i) {
    const Entry& e = data->entries[i];
    const std::string what = std::string(AssetKindName(e.kind)) + " \"" + e.name + "\"";
    // The offset is compared with the file size first, so the subtraction cannot wrap, whereas
    // offset + size could overflow. In a file of 1000 bytes, offset 900 with size 200 is refused,
    // since only 100 bytes remain.
    if (e.offset < contentsEnd || e.offset > bytes.size() || e.size > bytes.size() - e.offset) {
      return Refuse(label, what + " lies outside the file (offset " + std::to_string(e.offset) + ", size " +
                               std::to_string(e.size) + ", file " + std::to_string(bytes.size()) + " bytes)");
    }
    // emplace reports false when the same name and kind are already indexed.
    if (!data->index.emplace(std::pair(e.name, e.kind), i).second) return Refuse(label, what + " appears twice");
  }
  data->label = label;
  data->bytes = std::move(bytes);
  // The constructor is private, which std::make_shared cannot reach, hence the plain new.
  std::shared_ptr<AssetBundle> bundle(new AssetBundle());
  bundle->label_ = std::move(label);
  // A copy of its own, so that entries() and Find still answer after Unload has dropped the Data.
  // It must be taken before data is moved away below.
  bundle->entries_ = data->entries;
  bundle->data_ = std::move(data);
  return bundle;
}

// Uses the index while the bundle is loaded and a linear search of the kept entries afterwards. In
// the first case the pointer refers into the shared Data, so don't hold it across Unload.
const AssetBundle::Entry* AssetBundle::Find(std::string_view name, AssetKind kind) const {
  if (data_) return data_->Find(name, kind);
  for (const Entry& e : entries_) {
    if (e.kind == kind && e.name == name) return &e;
  }
  return nullptr;
}

// Static and handed its Data, so a queued job can run it without the bundle. Nothing is cached: a
// second request for the same resource decodes it again.
std::shared_ptr<const Asset> AssetBundle::Decode(const Data& data, std::string_view name, AssetKind kind) {
  const std::string what = std::string(AssetKindName(kind)) + " \"" + std::string(name) + "\"";
  const Entry* entry = data.Find(name, kind);
  if (!entry) {
    Log::Error("AssetBundle \"" + data.label + "\" has no " + what);
    return nullptr;
  }
  // FromBytes has already refused entries that reach past the end, so the range is not tested
  // again. Both views borrow the bundle's bytes without copying them.
  const std::span<const uint8_t> bytes(data.bytes.data() + entry->offset, entry->size);
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Filled by the decoders that take it; the Parse calls do not, so their failures are logged
  // below without a reason.
  std::string why;
  std::shared_ptr<const Asset> asset;
  switch (kind) {
    case AssetKind::Prefab:
      // The resources a prefab names are of the other kinds, so this goes one level deep at most.
      asset = Prefab::Parse(text, std::string(name), [&data](AssetKind k, std::string_view n) {
        return Decode(data, n, k);
      });
      break;
    case AssetKind::Mesh: asset = MeshCodec::Decode(bytes, std::string(name), why); break;
    case AssetKind::AudioClip: asset = AudioCodec::Decode(bytes, std::string(name), why); break;
    case AssetKind::Picture: asset = PictureAsset::Decode(bytes, std::string(name), why); break;
    case AssetKind::Font: asset = FontAsset::Decode(bytes, std::string(name), why); break;
    case AssetKind::AnimationClip: asset = AnimationClipAsset::Decode(bytes, std::string(name), why); break;
    case AssetKind::Text: asset = TextAsset::Decode(bytes, std::string(name), why); break;
    case AssetKind::Manifest: asset = BundleManifest::Parse(text, std::string(name)); break;
    case AssetKind::StateMachine:
      // States name the clips of the same bundle.
      asset = StateMachine::Parse(text, std::string(name), [&data](std::string_view clip) {
        // A null result passes through the cast as null, and the state then keeps no clip while
        // the machine still loads.
        return std::dynamic_pointer_cast<const AnimationClipAsset>(Decode(data, clip, AssetKind::AnimationClip));
      });
      break;
  }
  if (!asset) {
    Log::Error("AssetBundle \"" + data.label + "\": " + what + " not loaded" + (why.empty() ? "" : ": " + why));
  }
  return asset;
}

std::shared_ptr<const Asset> AssetBundle::LoadNow(std::string_view name, AssetKind kind) const {
  if (!data_) {
    Log::Error("AssetBundle \"" + label_ + "\" is unloaded: " + AssetKindName(kind) + " \"" + std::string(name) +
               "\" not loaded");
    return nullptr;
  }
  return Decode(*data_, name, kind);
}

// Without an engine the load is completed as empty before it is returned, so done() is already
// true. Otherwise it completes when the queue runs the job.
std::shared_ptr<AssetLoad> AssetBundle::LoadAsync(std::string_view name, AssetKind kind) {
  auto load = std::make_shared<AssetLoad>();
  Engine* engine = Engine::Current();
  if (!engine) {
    Log::Error("AssetBundle \"" + label_ + "\": no engine to load " + AssetKindName(kind) + " \"" +
               std::string(name) + "\" on");
    load->Complete(nullptr);
    return load;
  }
  // One job per load on the one queue keeps the loads of a bundle in request order. The job holds
  // the bytes, so an Unload after this call leaves it whole.
  engine->queue().Post([load, data = data_, label = label_, name = std::string(name), kind] {
    // Null when the bundle was unloaded before the request. Testing it inside the job lets this
    // load complete in its turn, behind those requested earlier.
    if (!data) {
      Log::Error("AssetBundle \"" + label + "\" is unloaded: " + AssetKindName(kind) + " \"" + name +
                 "\" not loaded");
      load->Complete(nullptr);
      return;
    }
    load->Complete(Decode(*data, name, kind));
  });
  return load;
}

// Drops only the bundle's own reference; the bytes are freed once the last queued job holding them
// is gone. The label and entries stay, and a repeated call does nothing.
void AssetBundle::Unload() { data_.reset(); }

}  // namespace engine
