// Speaks texts with espeak-ng in synchronous mode and gives 16-bit mono samples at espeak-ng's own
// rate (22,050 Hz). espeak-ng is one engine per process, so one synthesizer exists at a time. The
// voice, rate and pitch are set again before every text, so a clip's samples depend only on its
// own text and settings, not on what was spoken before: the same sources give the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bundle {

class SpeechSynthesizer {
 public:
  struct Voice {
    std::string name = "cmn";
    int rate = 175;   // words per minute
    int pitch = 50;   // 0..100
  };

  // Throws BuildError naming the setup step when espeak-ng or its voice data is missing.
  SpeechSynthesizer();
  ~SpeechSynthesizer();
  SpeechSynthesizer(const SpeechSynthesizer&) = delete;
  SpeechSynthesizer& operator=(const SpeechSynthesizer&) = delete;

  int sampleRate() const { return sampleRate_; }
  // Throws BuildError when the voice is unknown or synthesis fails.
  std::vector<int16_t> Speak(const std::string& text, const Voice& voice);

 private:
  int sampleRate_ = 0;
};

}  // namespace bundle
