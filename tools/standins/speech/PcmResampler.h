// Streaming resampling of 16-bit mono PCM with libsoxr (high quality): pieces go in as they are
// synthesised and come out at the new rate, the filter's tail with Finish. One thread at a time.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

typedef struct soxr* soxr_t;

namespace standins::speech {

class PcmResampler {
 public:
  PcmResampler(double fromRate, double toRate);
  ~PcmResampler();
  PcmResampler(const PcmResampler&) = delete;
  PcmResampler& operator=(const PcmResampler&) = delete;

  // False (and `error` set) when soxr could not be set up.
  bool ok() const { return soxr_ != nullptr; }
  const std::string& error() const { return error_; }

  // Appends to `out` what the samples so far give at the new rate.
  void Push(std::span<const int16_t> in, std::vector<int16_t>& out);
  // Appends the rest; the resampler takes no more input after it.
  void Finish(std::vector<int16_t>& out);

 private:
  soxr_t soxr_ = nullptr;
  double ratio_ = 1;
  std::string error_;
};

}  // namespace standins::speech
