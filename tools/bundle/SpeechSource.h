// A list of voice clips to synthesise, as JSON: the voice settings for the whole list, and each
// clip's resource name and text, with its own rate or pitch where it differs:
//   {"voice": "cmn", "rate": 165, "pitch": 50,
//    "clips": [{"name": "...", "text": "...", "pitch": 60}, ...]}
// Throws BuildError naming the file and the fault.
#pragma once

#include <string>
#include <vector>

#include "SpeechSynthesizer.h"

namespace bundle {

struct SpeechClip {
  std::string name;
  std::string text;
  SpeechSynthesizer::Voice voice;
};

class SpeechSource {
 public:
  // Texts are short sentences; a longer one is a fault in the source.
  static constexpr size_t kMaxTextBytes = 4096;

  static std::vector<SpeechClip> Read(const std::string& path);
};

}  // namespace bundle
