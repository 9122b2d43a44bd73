#include "SpeechSynthesizer.h"

#include <espeak-ng/speak_lib.h>

#include "BuildError.h"

namespace bundle {

namespace {

const char* const kSetupStep =
    "install espeak-ng, espeak-ng-data and libespeak-ng-dev with `make setup` (scripts/setup.sh)";

int Collect(short* samples, int count, espeak_EVENT* events) {
  if (samples && count > 0 && events) {
    // Every event of a synthesis call carries the user data given to espeak_Synth.
    auto* out = static_cast<std::vector<int16_t>*>(events->user_data);
    if (out) out->insert(out->end(), samples, samples + count);
  }
  return 0;
}

}  // namespace

SpeechSynthesizer::SpeechSynthesizer() {
  sampleRate_ = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
  if (sampleRate_ <= 0) throw BuildError(std::string("espeak-ng cannot start: ") + kSetupStep);
  espeak_SetSynthCallback(Collect);
}

SpeechSynthesizer::~SpeechSynthesizer() { espeak_Terminate(); }

std::vector<int16_t> SpeechSynthesizer::Speak(const std::string& text, const Voice& voice) {
  if (espeak_SetVoiceByName(voice.name.c_str()) != EE_OK) {
    throw BuildError("espeak-ng has no voice \"" + voice.name + "\": " + kSetupStep);
  }
  espeak_SetParameter(espeakRATE, voice.rate, 0);
  espeak_SetParameter(espeakPITCH, voice.pitch, 0);
  espeak_SetParameter(espeakRANGE, 50, 0);
  espeak_SetParameter(espeakVOLUME, 100, 0);
  espeak_SetParameter(espeakPUNCTUATION, espeakPUNCT_NONE, 0);
  std::vector<int16_t> samples;
  const espeak_ERROR status = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8,
                                           nullptr, &samples);
  if (status != EE_OK || espeak_Synchronize() != EE_OK) {
    throw BuildError("espeak-ng failed to speak \"" + text + "\"");
  }
  if (samples.empty()) throw BuildError("espeak-ng gave no sound for \"" + text + "\"");
  return samples;
}

}  // namespace bundle
