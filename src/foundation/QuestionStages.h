// The stages of a question's road that the stage trace records, keyed by the question id: from the
// host's envelope to the first sound of its answer. The speech pieces are known by their message
// id, which the stream's start (or the text card) ties to the question.
#pragma once

namespace Tool::Util {

struct QuestionStages {
  static constexpr const char* Received = "question received";   // the host's envelope handled
  static constexpr const char* Sent = "question sent";           // the frame to the conversation server
  static constexpr const char* FirstAnswer = "first answer";     // first chunk or card of the answer arrived
  static constexpr const char* FirstCard = "first card";         // its card handed to the host
  static constexpr const char* SpeechPiece = "speech piece";     // first piece handed to the speech queue
  static constexpr const char* SpeechRequest = "speech request"; // that piece's request frame sent
  static constexpr const char* FirstAudio = "first audio";       // its first audio frame arrived
  static constexpr const char* LastAudio = "last audio";         // its final audio frame arrived
  static constexpr const char* Playback = "playback";            // its clip started playing
};

}  // namespace Tool::Util
