#include "EspeakVoice.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace standins::speech {
namespace {

// What one Speak call lends the callback through espeak-ng's user data.
struct Utterance {
  const EspeakVoice::Sink* sink = nullptr;
  // Byte offset of each character of the text, and the text's length at the end.
  std::vector<size_t> characterOffsets;
  size_t textBytes = 0;
  bool stopped = false;
};

std::mutex& EngineLock() {
  static std::mutex lock;
  return lock;
}

int OnSamples(short* samples, int count, espeak_EVENT* events) {
  if (!events) return 0;
  auto* utterance = static_cast<Utterance*>(events->user_data);
  if (!utterance || utterance->stopped) return 1;
  for (const espeak_EVENT* e = events; e->type != espeakEVENT_LIST_TERMINATED; ++e) {
    if (e->type == espeakEVENT_WORD && e->text_position > 0) {
      // Positions count characters from 1.
      const auto index = std::min(static_cast<size_t>(e->text_position - 1), utterance->characterOffsets.size() - 1);
      utterance->textBytes = std::max(utterance->textBytes, utterance->characterOffsets[index]);
    }
  }
  if (samples && count > 0 &&
      !(*utterance->sink)(std::span<const int16_t>(samples, static_cast<size_t>(count)), utterance->textBytes)) {
    utterance->stopped = true;
    return 1;
  }
  return 0;
}

}  // namespace

bool EspeakVoice::Speak(std::string_view text, Prosody prosody, const Sink& sink, int& sampleRate, std::string& error) {
  std::lock_guard lock(EngineLock());
  static int rate = 0;
  static std::string startError;
  static bool started = false;
  if (!started) {
    started = true;
    rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, kBufferMs, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (rate <= 0) {
      startError = "espeak-ng cannot start (is espeak-ng-data installed?)";
    } else if (espeak_SetVoiceByName(kVoice) != EE_OK) {
      startError = std::string("espeak-ng has no voice \"") + kVoice + "\"";
    } else {
      espeak_SetSynthCallback(OnSamples);
      espeak_SetParameter(espeakPUNCTUATION, espeakPUNCT_NONE, 0);
      espeak_SetParameter(espeakRANGE, 50, 0);
    }
  }
  if (!startError.empty()) {
    error = startError;
    return false;
  }
  sampleRate = rate;

  Utterance utterance;
  utterance.sink = &sink;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) utterance.characterOffsets.push_back(i);
  }
  utterance.characterOffsets.push_back(text.size());
  // 50 is espeak-ng's usual 175 words a minute; the scale runs from its slowest, 80, to 270.
  const int wordsPerMinute = espeakRATE_MINIMUM + prosody.speed * 19 / 10;
  espeak_SetParameter(espeakRATE, wordsPerMinute, 0);
  espeak_SetParameter(espeakPITCH, prosody.pitch, 0);
  espeak_SetParameter(espeakVOLUME, prosody.volume * 2, 0);
  const std::string zeroEnded(text);
  const espeak_ERROR result = espeak_Synth(zeroEnded.c_str(), zeroEnded.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8,
                                           nullptr, &utterance);
  if (result != EE_OK) {
    error = "espeak-ng failed to speak the text";
    return false;
  }
  espeak_Synchronize();
  return true;
}

}  // namespace standins::speech
