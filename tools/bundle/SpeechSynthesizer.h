// Speaks texts with espeak-ng in synchronous mode and gives 16-bit mono samples at espeak-ng's own
// rate (22,050 Hz).
//
// espeak-ng carries state from one utterance to the next (the same text comes out a little
// different after another one), and it cannot be terminated and initialised again within a
// process. So each text is spoken by a fresh engine in a child process of its own, and a clip's
// samples depend only on its text and voice: the same sources give the same bytes, whatever else
// the build speaks and in whatever order. The texts of one call are spoken in parallel.
// One thread; the calling process should not run other threads that hold locks across fork.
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
  struct Request {
    std::string text;
    Voice voice;
  };
  struct Speech {
    int sampleRate = 0;
    std::vector<int16_t> samples;
  };

  // One result per request, in order. Throws BuildError naming the setup step when espeak-ng or
  // its voice data is missing, or the text when synthesis fails.
  static std::vector<Speech> Speak(const std::vector<Request>& requests);
};

}  // namespace bundle
