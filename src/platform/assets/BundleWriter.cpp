/*
 * Collects named resources and lays them out as one bundle: header, table of contents, then the
 * resource bytes. Add refuses overlong and duplicate names, so Bytes can write the items it holds
 * without checking them again. Write builds the whole file in memory through Bytes before it opens
 * the path.
 */
#include "platform/assets/BundleWriter.h"

#include <fstream>

#include "platform/Log.h"
#include "platform/assets/AnimationClipAsset.h"
#include "platform/assets/AudioCodec.h"
#include "platform/assets/BundleFormat.h"
#include "platform/assets/ByteWriter.h"
#include "platform/assets/MeshCodec.h"

namespace engine {

using namespace bundle_format;

void BundleWriter::Add(std::string name, AssetKind kind, std::vector<uint8_t> bytes) {
  // The contents store a name's length as a u16, so 65535 bytes is the longest that fits.
  if (name.size() > 0xFFFF) {
    Log::Error("BundleWriter: a name of " + std::to_string(name.size()) + " bytes is too long, left out");
    return;
  }
  for (const Item& item : items_) {
    if (item.kind == kind && item.name == name) {
      // A reader refuses a file with the same name and kind twice, so the writer never makes one.
      Log::Error("BundleWriter: " + std::string(AssetKindName(kind)) + " \"" + name + "\" added twice, the first kept");
      return;
    }
  }
  items_.push_back({std::move(name), kind, std::move(bytes)});
}

void BundleWriter::AddText(std::string name, AssetKind kind, const std::string& text) {
  Add(std::move(name), kind, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> BundleWriter::Bytes() const {
  // Offsets count from the start of the file, so the end of the contents must be known before the
  // first entry is written. Entries "a" with 5 bytes and "bc" with 7 give 12 + 20 + 21 = 53: the
  // offsets are 53 and 58, and the file is 65 bytes long.
  uint64_t tocEnd = kHeaderBytes;
  uint64_t total = 0;
  for (const Item& item : items_) {
    tocEnd += kMinEntryBytes + item.name.size();
    total += item.bytes.size();
  }
  ByteWriter w;
  w.Reserve(tocEnd + total);
  w.Bytes(reinterpret_cast<const uint8_t*>(kMagic), sizeof kMagic);
  w.U32(kVersion);
  w.U32(static_cast<uint32_t>(items_.size()));
  uint64_t offset = tocEnd;
  for (const Item& item : items_) {
    w.U8(static_cast<uint8_t>(item.kind));
    w.U16(static_cast<uint16_t>(item.name.size()));
    w.Text(item.name);
    w.U64(offset);
    w.U64(item.bytes.size());
    offset += item.bytes.size();
  }
  // This must follow the same order as the loop above, or the offsets would point at other
  // entries' bytes.
  for (const Item& item : items_) w.Bytes(item.bytes.data(), item.bytes.size());
  return std::move(w.bytes());
}

bool BundleWriter::Write(const std::string& path) const {
  const std::vector<uint8_t> bytes = Bytes();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what the stream still buffers, so a failure at that point also reaches the
  // check below.
  if (out) out.close();
  if (!out) {
    Log::Error("BundleWriter: cannot write \"" + path + "\"");
    return false;
  }
  return true;
}

std::vector<uint8_t> BundleWriter::EncodeMesh(const Mesh& mesh) { return MeshCodec::Encode(mesh); }

std::vector<uint8_t> BundleWriter::EncodeAudio(const AudioClip& clip) { return AudioCodec::Encode(clip); }

std::vector<uint8_t> BundleWriter::EncodeAnimationClip(const AnimationClipAsset& clip) {
  return AnimationClipAsset::Encode(clip);
}

}  // namespace engine
