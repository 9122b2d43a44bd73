// Converts 16-bit mono samples from one rate to another with libsoxr (high quality, one thread,
// float output so no dither noise is added: the same input always gives the same samples).
#pragma once

#include <cstdint>
#include <vector>

namespace bundle {

class Resampler {
 public:
  // Samples in -1..1 at `toRate`. Throws BuildError when soxr fails.
  static std::vector<float> Resample(const std::vector<int16_t>& samples, int fromRate, int toRate);
};

}  // namespace bundle
