// espeak-ng's Mandarin voice ("cmn") for the speech stand-in, in synchronous mode: Speak hands each
// buffer of samples (16-bit mono at espeak-ng's own rate, 22,050 Hz) to a sink while synthesis goes
// on, so a listener can send the start of the audio before the end of the text is spoken.
// espeak-ng has one engine per process and is not thread-safe: every call is serialised on a
// process-wide lock, and the engine is started at the first call and kept until exit. Any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace standins::speech {

class EspeakVoice {
 public:
  // The service's 0 ... 100 settings (50 each is espeak-ng's usual voice).
  struct Prosody {
    int speed = 50;
    int pitch = 50;
    int volume = 50;
  };
  // One buffer of samples and the bytes of the text reached so far; false stops the synthesis.
  using Sink = std::function<bool(std::span<const int16_t> samples, size_t textBytes)>;

  static constexpr const char* kVoice = "cmn";
  // Buffer length espeak-ng hands to the sink, in milliseconds.
  static constexpr int kBufferMs = 100;

  // Speaks `text` (UTF-8) into `sink`. False with `error` when espeak-ng cannot start, lacks the
  // voice or fails; a sink that stops the synthesis is no failure.
  static bool Speak(std::string_view text, Prosody prosody, const Sink& sink, int& sampleRate, std::string& error);
};

}  // namespace standins::speech
