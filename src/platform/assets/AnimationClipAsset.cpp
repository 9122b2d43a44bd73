/*
 * Checks keyframe clips and converts them to and from the bytes a bundle stores. Encode writes the
 * length, the curve count and then the curves one after another; Decode reads the same fields in
 * the same order, so a change to one needs the matching change in the other. ValuesPerKey links
 * the two: the value count is not stored but derived from the key count. Decode ends with Valid,
 * so a clip it returns has passed those checks.
 */
#include "platform/assets/AnimationClipAsset.h"

#include <cmath>

#include "platform/assets/BundleFormat.h"
#include "platform/assets/ByteReader.h"
#include "platform/assets/ByteWriter.h"

namespace engine {

namespace {

// Returns false so that a failed check can report and leave in one statement; a null why drops the
// text.
bool Fail(std::string* why, std::string text) {
  if (why) *why = std::move(text);
  return false;
}

// A range test, so it relies on the property codes having no gaps between the first and the last.
bool KnownProperty(uint8_t p) { return p >= bundle_format::kCurvePosition && p <= bundle_format::kCurveBlendShape; }

}  // namespace

size_t AnimationClipAsset::ValuesPerKey(AnimatedProperty property) {
  switch (property) {
    case AnimatedProperty::Position:
    case AnimatedProperty::Scale: return 3;
    case AnimatedProperty::Rotation: return 4;
    case AnimatedProperty::BlendShape: return 1;
  }
  // Reached only by a number cast to the enum that matches none of its names.
  return 0;
}

bool AnimationClipAsset::Valid(std::string* why) const {
  // NaN compares false with everything, so the sign test alone would let it through.
  if (!std::isfinite(length) || length < 0) return Fail(why, "clip length " + std::to_string(length));
  for (size_t c = 0; c < curves.size(); ++c) {
    const AnimationCurve& curve = curves[c];
    const std::string which = "curve " + std::to_string(c) + " (\"" + curve.path + "\")";
    if (!KnownProperty(static_cast<uint8_t>(curve.property))) return Fail(why, which + ": unknown property");
    // A rotation curve with 3 keys must hold 3 * 4 = 12 values; an empty curve with no values
    // passes.
    if (curve.values.size() != curve.times.size() * ValuesPerKey(curve.property)) {
      return Fail(why, which + ": " + std::to_string(curve.values.size()) + " values for " +
                           std::to_string(curve.times.size()) + " keys");
    }
    // Equal neighbours are accepted: 0, 0.5, 0.5 passes, while 0, 0.5, 0.4 fails at key 2.
    for (size_t k = 0; k < curve.times.size(); ++k) {
      if (!std::isfinite(curve.times[k]) || (k > 0 && curve.times[k] < curve.times[k - 1])) {
        return Fail(why, which + ": key times not ascending at key " + std::to_string(k));
      }
    }
  }
  return true;
}

std::vector<uint8_t> AnimationClipAsset::Encode(const AnimationClipAsset& clip) {
  ByteWriter w;
  w.F32(clip.length);
  w.U32(static_cast<uint32_t>(clip.curves.size()));
  const auto text = [&](const std::string& s) {
    // The length prefix has 16 bits, so longer text is cut to 65535 bytes to keep prefix and
    // content in step.
    const std::string_view t = std::string_view(s).substr(0, 0xFFFF);
    w.U16(static_cast<uint16_t>(t.size()));
    w.Text(t);
  };
  for (const AnimationCurve& curve : clip.curves) {
    text(curve.path);
    w.U8(static_cast<uint8_t>(curve.property));
    // Written for this property alone; Decode reads the name under the same condition.
    if (curve.property == AnimatedProperty::BlendShape) text(curve.blendShape);
    w.U32(static_cast<uint32_t>(curve.times.size()));
    for (const float t : curve.times) w.F32(t);
    for (const float v : curve.values) w.F32(v);
  }
  return std::move(w.bytes());
}

std::shared_ptr<const AnimationClipAsset> AnimationClipAsset::Decode(std::span<const uint8_t> bytes, std::string name,
                                                                     std::string& why) {
  ByteReader r(bytes);
  auto clip = std::make_shared<AnimationClipAsset>(std::move(name));
  uint32_t count = 0;
  // A curve takes at least its path length, property and key count.
  if (!r.F32(clip->length) || !r.U32(count) || !r.Fits(count, 2 + 1 + 4)) {
    why = "curve count " + std::to_string(count) + " does not fit";
    return nullptr;
  }
  clip->curves.resize(count);
  for (AnimationCurve& curve : clip->curves) {
    uint16_t length = 0;
    uint8_t property = 0;
    if (!r.U16(length) || !r.String(length, curve.path) || !r.U8(property)) {
      why = "truncated curve";
      return nullptr;
    }
    if (!KnownProperty(property)) {
      why = "curve \"" + curve.path + "\" of unknown property " + std::to_string(property);
      return nullptr;
    }
    curve.property = static_cast<AnimatedProperty>(property);
    if (curve.property == AnimatedProperty::BlendShape && (!r.U16(length) || !r.String(length, curve.blendShape))) {
      why = "truncated blend shape name";
      return nullptr;
    }
    uint32_t keys = 0;
    // Bytes per key: one 4-byte time plus its 4-byte values, so 20 for a rotation and 8 for a
    // blend shape.
    const uint64_t perKey = 4 * (1 + ValuesPerKey(curve.property));
    if (!r.U32(keys) || !r.Fits(keys, perKey)) {
      why = "key count " + std::to_string(keys) + " does not fit";
      return nullptr;
    }
    // The Fits test above covered times and values together, so the reads below go unchecked, and
    // a damaged count is refused before it sizes these vectors.
    curve.times.resize(keys);
    for (float& t : curve.times) r.F32(t);
    curve.values.resize(keys * ValuesPerKey(curve.property));
    for (float& v : curve.values) r.F32(v);
  }
  if (r.left() != 0) {
    why = std::to_string(r.left()) + " bytes left after the clip";
    return nullptr;
  }
  // Value counts match by construction here, so this catches a bad length or bad key times.
  if (!clip->Valid(&why)) return nullptr;
  return clip;
}

}  // namespace engine
