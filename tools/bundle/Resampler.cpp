#include "Resampler.h"

#include <soxr.h>

#include <algorithm>
#include <string>

#include "BuildError.h"

namespace bundle {

std::vector<float> Resampler::Resample(const std::vector<int16_t>& samples, int fromRate, int toRate) {
  if (fromRate <= 0 || toRate <= 0) throw BuildError("cannot resample from " + std::to_string(fromRate) + " Hz");
  const size_t capacity = static_cast<size_t>(static_cast<double>(samples.size()) * toRate / fromRate) + 64;
  std::vector<float> out(capacity);
  const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  size_t done = 0;
  const soxr_error_t error = soxr_oneshot(fromRate, toRate, 1, samples.data(), samples.size(), nullptr, out.data(),
                                          out.size(), &done, &io, &quality, &runtime);
  if (error) throw BuildError(std::string("soxr cannot resample: ") + error);
  out.resize(done);
  for (float& s : out) s = std::clamp(s, -1.0f, 1.0f);
  return out;
}

}  // namespace bundle
