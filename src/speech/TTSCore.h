// The assistant's voice. It keeps the speech-service settings and the signing state and reaches
// the service through TTSProtocol (signed URL, request frame, answer frames, PCM to samples).
// Queue side: what to speak and when (chat speech queued per message id and reported to the host,
// screen speech replacing what plays), the clip queue on the speech audio player, the interrupts,
// the host's mute setting and the named recorded sounds. Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ComponentSingleton.h"
#include "http/VoiceConfData.h"
#include "platform/Event.h"
#include "platform/Handle.h"
#include "platform/ResetList.h"
#include "platform/Subscription.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "speech/AudioState.h"
#include "speech/ChatSoundState.h"
#include "speech/TTSProtocol.h"

struct GPTStrData;

namespace WebTTS {

class TTSCore : public Tool::Util::ComponentSingleton<TTSCore> {
 public:
  using Clip = std::shared_ptr<const engine::AudioClip>;

  static constexpr int kSampleRate = 16000;
  // Texts longer than this many characters are not spoken.
  static constexpr size_t kMaxTextLength = 1000;

  // The deployment's account, handed over by whoever builds the scene.
  struct ServiceSettings {
    std::string url;
    std::string APPID;
    std::string APIKey;
    std::string APISecret;
  };

  // Service settings: from SetServiceSettings, replaced by a voice configuration event.
  std::string url;
  std::string APPID;
  std::string APIKey;
  std::string APISecret;
  std::string vcn = "x4_panting";
  bool isGetVoiceConf = false;

  // Signing state of the latest connection.
  std::string signature_origin;
  std::string signature_sha;
  std::string signature;
  std::string authorization_origin;
  std::string authorization;

  // The samples of the speech request in progress: mono, 16000 per second.
  std::vector<float> m_clipData;

  // The speech audio player (a scene setting); without it nothing plays.
  engine::Handle<engine::AudioSource> audioSource;
  // Drop the audio of the request in progress when it completes. Set by an interrupt; a request
  // frame sent after the interrupt clears it, so only requests already on their way are dropped.
  inline static engine::Resettable<bool> isNotToPlay{false};
  // The latest speech request was chat speech.
  inline static engine::Resettable<bool> IsChatText{false};
  // The host's last mute setting.
  inline static engine::Resettable<bool> isMute{true};
  // Raised by the speech socket whenever a connection closes.
  inline static engine::StaticEvent<void()> TTSCloseAction;

  // The screen text of the request about to be sent.
  std::string ttstext;
  AudioState queueAudioState = AudioState::Stop;

  // ---- protocol ----
  // Takes the account and keeps its secret out of the log.
  void SetServiceSettings(const ServiceSettings& settings);
  std::string GetUrl(const std::string& url);
  std::string CreateJsonData(const std::string& text);
  // One text frame of the speech service. Whatever the frame holds, nothing throws.
  void HandleAnswerFrame(std::string_view text);
  void Prepare_clipData(std::string_view audio_data, int end_flag);
  // Little-endian 16-bit PCM to floats in -1 ... 32767/32768; an odd last byte is ignored.
  static std::vector<float> bytesToFloat(std::span<const uint8_t> bytes) { return TTSProtocol::bytesToFloat(bytes); }
  // The same, appended to `out`.
  static void AppendSamples(std::span<const uint8_t> bytes, std::vector<float>& out) {
    TTSProtocol::AppendSamples(bytes, out);
  }
  static std::string ToBase64String(const std::string& value) { return TTSProtocol::ToBase64String(value); }
  // Base64 of HMAC-SHA256(key, message); "" if the digest cannot be computed.
  static std::string HmacSHA256(const std::string& message, const std::string& key) {
    return TTSProtocol::HmacSHA256(message, key);
  }
  void ToGetVoiceConf();

  // ---- queue ----
  // Chat speech passes true and the card's message id; screen speech false and "".
  void Send_ttsreq_params(const std::string& text, bool isChatText, const std::string& messageId);
  // The connection opened: sends the request frame of the next text.
  void SendAgainText();
  // The request's final frame came: plays or queues its clip.
  void StartTTS();
  // The speech audio stopped in chat mode: plays the next queued clip, or ends the message.
  void SetQueueClip();
  // The host's replay button: plays the message, or stops it when it is the one playing.
  void SetCurrentPlay(const std::string& messageId, const std::string& text);
  // No more speech will be asked for the message: when nothing of it plays, waits or is on its
  // way, it ends now (the host hears "2") instead of waiting for an audio edge that never comes.
  // A stream that has not ended keeps its message.
  void FinishMessageIfIdle(const std::string& messageId);
  // Chat speech of a whole text, cut at "，" and "。" when it is long.
  void SetTTSText(const std::string& messageId, const std::string& text);

  const std::string& CurrentPlayMessageId() const { return currentPlayMessageId; }
  // A different id clears all chat speech and tells the host "2" for the old id, "1" for the new.
  void CurrentPlayMessageId(const std::string& value);
  std::vector<std::string>& TtsTextList() { return ttsTextList; }
  const std::string& TempttsText() const { return tempttsText; }
  void TempttsText(const std::string& value) { tempttsText = value; }
  ::WebTTS::ChatSoundState ChatSoundState() const { return chatSoundState; }
  void ChatSoundState(::WebTTS::ChatSoundState value) { chatSoundState = value; }
  // Finished chat speech waiting to be played.
  const std::deque<Clip>& ClipQueue() const { return clipQueue; }

  void PlayClip(const Clip& clip, bool isStop);
  void Stop();

  // ---- interrupts ----
  void ClearChatData();
  void ClearTempttsText();
  void StopVoiceToInit();

  // ---- sound state and named sounds ----
  void SetChatSound(bool ismute);
  void RecoverSoundState() {}
  void SetABCommonSoundResClip(const std::string& resName);
  void SetLanguageStyleSoundResClip(const std::string& resName);
  void AddDictSoundsClip(const std::string& resName, Clip clip);
  const std::map<std::string, Clip, std::less<>>& SoundsClipDict() const { return soundsClipDict; }

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  void OnTTSCloseAction();
  void OnGetVoiceConfAction(const std::optional<HttpMessage::VoiceConfData>& data);
  // The stream table's entry for a message id, or nullptr.
  static const ::GPTStrData* FindStream(const std::string& id);
  // A chat request is connecting or open, or samples of one are collected.
  bool IsCollectingChat();
  void RememberSecrets();
  void ReserveClipData();
  // What follows an answer frame's audio: on the final frame (end flag 2) the request ends.
  void EndOfAnswer(int end_flag);
  // Drops, each with a log line, the waiting chat texts at the front that cannot be spoken.
  void SkipUnspeakableTexts();
  static bool IsSpeakable(const std::string& text);

  std::string currentPlayMessageId;
  std::vector<std::string> ttsTextList;
  std::string tempttsText;
  std::deque<Clip> clipQueue;
  ::WebTTS::ChatSoundState chatSoundState = ::WebTTS::ChatSoundState::mute;
  std::map<std::string, Clip, std::less<>> soundsClipDict;

  TTSProtocol protocol_;
  // Samples of the last clip made, the first capacity of the next one's buffer.
  size_t lastClipSamples_ = 0;
  // The signed values of the previous connection, still hidden from the log.
  std::vector<std::string> previousSecrets_, currentSecrets_;
  engine::Subscription closeSub_, voiceConfSub_;
};

}  // namespace WebTTS
