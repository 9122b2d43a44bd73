#include "PcmResampler.h"

#include <soxr.h>

namespace standins::speech {

PcmResampler::PcmResampler(double fromRate, double toRate) : ratio_(toRate / fromRate) {
  const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  soxr_error_t error = nullptr;
  soxr_ = soxr_create(fromRate, toRate, 1, &error, &io, &quality, &runtime);
  if (error || !soxr_) {
    error_ = std::string("soxr cannot resample: ") + (error ? error : "no resampler");
    if (soxr_) soxr_delete(soxr_);
    soxr_ = nullptr;
  }
}

PcmResampler::~PcmResampler() {
  if (soxr_) soxr_delete(soxr_);
}

void PcmResampler::Push(std::span<const int16_t> in, std::vector<int16_t>& out) {
  if (!soxr_) return;
  size_t used = 0;
  while (used < in.size()) {
    const size_t room = static_cast<size_t>((in.size() - used) * ratio_) + 64;
    const size_t start = out.size();
    out.resize(start + room);
    size_t taken = 0, made = 0;
    if (soxr_process(soxr_, in.data() + used, in.size() - used, &taken, out.data() + start, room, &made)) {
      out.resize(start);
      return;
    }
    out.resize(start + made);
    used += taken;
    if (taken == 0 && made == 0) return;
  }
}

void PcmResampler::Finish(std::vector<int16_t>& out) {
  if (!soxr_) return;
  while (true) {
    constexpr size_t kRoom = 1024;
    const size_t start = out.size();
    out.resize(start + kRoom);
    size_t made = 0;
    if (soxr_process(soxr_, nullptr, 0, nullptr, out.data() + start, kRoom, &made)) made = 0;
    out.resize(start + made);
    if (made == 0) return;
  }
}

}  // namespace standins::speech
