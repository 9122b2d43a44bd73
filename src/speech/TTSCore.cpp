#include "speech/TTSCore.h"

#include <algorithm>
#include <chrono>

#include "avatar/VirtualHumanMgr.h"
#include "bridge/ProjectData.h"
#include "foundation/CommonMethod.h"
#include "foundation/QuestionStages.h"
#include "http/NetWorkMgr.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Utf8.h"
#include "platform/crypto/PercentEncoding.h"
#include "platform/trace/StageTrace.h"
#include "assets/ABLoadMgr.h"
#include "avatar/VessaAnimatorController.h"
#include "replies/SocketMsgDistribute.h"
#include "screens/UIMgr.h"
#include "speech/TTSWebSocketClient.h"

using engine::Log;
using engine::WebSocketState;
using engine::StageTrace;
using Tool::Util::QuestionStages;

namespace WebTTS {
namespace {

constexpr std::string_view kFullWidthComma = "\xEF\xBC\x8C";  // "，"
constexpr std::string_view kFullWidthStop = "\xE3\x80\x82";   // "。"
// A chat text up to this display width is spoken in one piece.
constexpr int kOnePieceWidth = 30;
// A screen text longer than this many characters gets the longer talking animation.
constexpr size_t kLongVoiceText = 20;

// Splits at every "，" and "。"; the marks go, empty pieces stay.
std::vector<std::string> SplitAtMarks(std::string_view text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t pos = 0; pos < text.size();) {
    const std::string_view rest = text.substr(pos);
    if (rest.starts_with(kFullWidthComma) || rest.starts_with(kFullWidthStop)) {
      pieces.emplace_back(text.substr(start, pos - start));
      pos += kFullWidthComma.size();
      start = pos;
    } else {
      ++pos;
    }
  }
  pieces.emplace_back(text.substr(start));
  return pieces;
}

}  // namespace

// ---- lifecycle ----

void TTSCore::Awake() { ComponentSingleton<TTSCore>::Awake(); }

void TTSCore::Start() {
  if (Instance() != this) return;
  closeSub_ = TTSCloseAction.Subscribe([this] { OnTTSCloseAction(); });
  voiceConfSub_ = HttpMessage::NetWorkMgr::GetVoiceConfAction.Subscribe(
      [this](const std::optional<HttpMessage::VoiceConfData>& data) { OnGetVoiceConfAction(data); });
  // Silent until the host reports its sound setting; a setting it reported before this start
  // holds (isMute starts muted).
  SetChatSound(isMute);
}

void TTSCore::OnDestroy() {
  closeSub_.Reset();
  voiceConfSub_.Reset();
  ComponentSingleton<TTSCore>::OnDestroy();
}

// ---- protocol ----

void TTSCore::SetServiceSettings(const ServiceSettings& settings) {
  url = settings.url;
  APPID = settings.APPID;
  APIKey = settings.APIKey;
  APISecret = settings.APISecret;
  Log::AddSecret(APISecret);
}

std::string TTSCore::GetUrl(const std::string& url_) {
  std::string error;
  auto signing = TTSProtocol::Sign(url_, APIKey, APISecret, engine().clock().UtcNow(), error);
  if (!signing) {
    Log::Error("speech service address is not usable: " + error);
    return "";
  }
  signature_origin = std::move(signing->signature_origin);
  signature_sha = signing->signature;
  signature = std::move(signing->signature);
  authorization_origin = std::move(signing->authorization_origin);
  authorization = std::move(signing->authorization);
  RememberSecrets();
  return std::move(signing->url);
}

// The signed values of this connection and the one before stay hidden from the log; older ones
// are let go, so the list does not grow with every sentence spoken.
void TTSCore::RememberSecrets() {
  std::vector<std::string> next{authorization, engine::PercentEncoding::Encode(authorization), signature};
  for (const auto& old : previousSecrets_) {
    if (old != APISecret && std::find(next.begin(), next.end(), old) == next.end() &&
        std::find(currentSecrets_.begin(), currentSecrets_.end(), old) == currentSecrets_.end()) {
      Log::RemoveSecret(old);
    }
  }
  previousSecrets_ = std::move(currentSecrets_);
  currentSecrets_ = std::move(next);
  for (const auto& secret : currentSecrets_) Log::AddSecret(secret);
}

std::string TTSCore::CreateJsonData(const std::string& text) { return TTSProtocol::RequestFrame(APPID, vcn, text); }

void TTSCore::HandleAnswerFrame(std::string_view text) {
  ReserveClipData();
  bool audioOk = false;
  const TTSAnswerFrame& frame = protocol_.ReadAudio(text, m_clipData, audioOk);
  switch (frame.kind()) {
    case TTSAnswerFrame::Kind::Invalid:
      Log::Error("speech answer frame is not a JSON object: " + frame.error());
      return;
    case TTSAnswerFrame::Kind::NoCode:
    case TTSAnswerFrame::Kind::NoAudio:
      return;
    case TTSAnswerFrame::Kind::Failed:
      Log::Error("语音合成失败 code: " + frame.code());
      return;
    case TTSAnswerFrame::Kind::BadStatus:
      Log::Error("speech answer frame dropped: " + frame.error());
      return;
    case TTSAnswerFrame::Kind::Audio:
      if (IsChatText && audioOk) StageTrace::MarkNow(currentPlayMessageId, QuestionStages::FirstAudio);
      if (frame.audioMalformed()) {
        Log::Error("speech answer frame has \"audio\" that is not text; its audio is dropped");
      } else if (!audioOk) {
        Log::Error("speech audio is not valid Base64; the chunk is dropped");
      }
      EndOfAnswer(frame.status());
      return;
  }
}

void TTSCore::Prepare_clipData(std::string_view audio_data, int end_flag) {
  ReserveClipData();
  if (!audio_data.empty() && !TTSProtocol::AppendAudio(audio_data, m_clipData)) {
    Log::Error("speech audio is not valid Base64; the chunk is dropped");
  }
  EndOfAnswer(end_flag);
}

// A clip's buffer goes with its clip; the next one starts at the size of the last, so it is
// rarely moved while it grows.
void TTSCore::ReserveClipData() {
  if (m_clipData.capacity() == 0) m_clipData.reserve(lastClipSamples_);
}

void TTSCore::EndOfAnswer(int end_flag) {
  if (end_flag != 2) return;
  if (auto* client = TTSWebSocketClient::Instance()) client->CloseWebSocket();
  if (!IsChatText) {
    if (!ttstext.empty()) {
      const std::string next = ttstext;
      Send_ttsreq_params(next, false, "");
    } else {
      StartTTS();
    }
  } else if (!currentPlayMessageId.empty()) {
    StageTrace::MarkNow(currentPlayMessageId, QuestionStages::LastAudio);
    StartTTS();
  }
  m_clipData.clear();
}

void TTSCore::ToGetVoiceConf() {
  if (isGetVoiceConf) return;
  if (auto* network = HttpMessage::NetWorkMgr::Instance()) network->GetVoiceConf();
}

void TTSCore::OnGetVoiceConfAction(const std::optional<HttpMessage::VoiceConfData>& data) {
  isGetVoiceConf = true;
  if (!data) return;
  auto take = [](const std::optional<std::string>& from, std::string& to) {
    if (from && !from->empty()) to = *from;
  };
  take(data->APPID, APPID);
  take(data->APISecret, APISecret);
  take(data->APIKey, APIKey);
  take(data->vcn, vcn);
  Log::AddSecret(APISecret);
}

// ---- queue ----

void TTSCore::Send_ttsreq_params(const std::string& text, bool isChatText, const std::string& messageId) {
  auto* client = TTSWebSocketClient::Instance();
  if (text.empty() || !client) return;
  Log::Info(std::string("TTSWSState:") + TTSWebSocketClient::StateName(client->State()));
  if (!IsSpeakable(text)) {
    Log::Warning("speech text longer than " + std::to_string(kMaxTextLength) + " characters is not spoken");
    // The piece the message waited for will never play: it ends once nothing of it is on its way.
    if (isChatText) FinishMessageIfIdle(messageId);
    return;
  }
  IsChatText = isChatText;
  if (isChatText) {
    CurrentPlayMessageId(messageId);
    StageTrace::MarkNow(messageId, QuestionStages::SpeechPiece);
    ttstext.clear();
    tempttsText.clear();
    if (std::find(ttsTextList.begin(), ttsTextList.end(), text) == ttsTextList.end()) ttsTextList.push_back(text);
  } else {
    const WebSocketState state = client->State();
    if (state == WebSocketState::Connecting || state == WebSocketState::Open) {
      tempttsText = text;
      return;
    }
    Stop();
    ttstext = text;
    VirtualHumanMgr::islongVoiceText = engine::Utf8::Length(text) > kLongVoiceText;
  }
  const WebSocketState state = client->State();
  if (state == WebSocketState::Closed || state == WebSocketState::Closing) {
    isNotToPlay = false;
    // Samples left by a request that failed halfway must not lead the next clip.
    m_clipData.clear();
    client->Connect(GetUrl(url));
  }
}

void TTSCore::FinishMessageIfIdle(const std::string& messageId) {
  if (messageId.empty() || messageId != currentPlayMessageId) return;
  // A clip that plays or waits ends the message itself when the audio stops.
  if (!clipQueue.empty() || queueAudioState != AudioState::Stop || VirtualHumanMgr::isVoicePlay) return;
  SetQueueClip();
}

bool TTSCore::IsSpeakable(const std::string& text) { return engine::Utf8::Length(text) <= kMaxTextLength; }

void TTSCore::SkipUnspeakableTexts() {
  while (!ttsTextList.empty() && !IsSpeakable(ttsTextList.front())) {
    Log::Warning("speech text longer than " + std::to_string(kMaxTextLength) + " characters is skipped");
    ttsTextList.erase(ttsTextList.begin());
  }
}

// One connection carries one request. An interrupt that came while this connection was opening
// concerns no request of it yet: a chat text still in the list was queued after the interrupt
// emptied it, so its audio is wanted; a screen text was asked for before the interrupt, so it is
// not sent at all.
void TTSCore::SendAgainText() {
  auto* client = TTSWebSocketClient::Instance();
  if (!client) return;
  bool sent = false;
  if (IsChatText) {
    SkipUnspeakableTexts();
    if (!ttsTextList.empty() && !currentPlayMessageId.empty()) {
      const std::string text = ttsTextList.front();
      Log::Info("tempgptstr1:" + text);
      ttsTextList.erase(ttsTextList.begin());
      if (!text.empty()) {
        isNotToPlay = false;
        client->Send(CreateJsonData(text));
        StageTrace::MarkNow(currentPlayMessageId, QuestionStages::SpeechRequest);
        sent = true;
      }
    }
  } else if (!ttstext.empty() && isNotToPlay) {
    Log::Info("speech interrupted before its request was sent; not spoken: " + ttstext);
    ttstext.clear();
  } else if (!ttstext.empty()) {
    client->Send(CreateJsonData(ttstext));
    ttstext.clear();
    sent = true;
  }
  // A connection with nothing to carry is let go at once, so whatever waits for its close goes on.
  if (!sent) client->CloseWebSocket();
}

void TTSCore::OnTTSCloseAction() {
  // A request that ended without its final frame leaves no samples behind.
  m_clipData.clear();
  auto* client = TTSWebSocketClient::Instance();
  const bool opened = client && client->LastConnectionOpened();
  if (IsChatText) {
    // A connection that never opened is charged to the text it would have carried, so a refusing
    // service costs each waiting text one attempt instead of asking for the first one forever.
    if (!opened && !ttsTextList.empty()) {
      Log::Warning("speech connection failed before opening; not spoken: " + ttsTextList.front());
      ttsTextList.erase(ttsTextList.begin());
    }
    SkipUnspeakableTexts();
    if (!ttsTextList.empty() && !currentPlayMessageId.empty()) {
      const std::string next = ttsTextList.front();
      const std::string id = currentPlayMessageId;
      Send_ttsreq_params(next, true, id);
      return;
    }
    FinishMessageIfIdle(currentPlayMessageId);
  } else {
    if (!opened && !ttstext.empty()) {
      Log::Warning("speech connection failed before opening; not spoken: " + ttstext);
      ttstext.clear();
    }
    if (!tempttsText.empty()) {
      const std::string next = tempttsText;
      Send_ttsreq_params(next, false, "");
      tempttsText.clear();
    }
  }
}

void TTSCore::StartTTS() {
  Log::Info(std::string("语音数据isNotToPlay:") + (isNotToPlay ? "True" : "False"));
  if (!audioSource || isNotToPlay) return;
  if (m_clipData.empty()) {
    Log::Info("the speech request brought no audio");
    return;
  }
  lastClipSamples_ = m_clipData.size();
  Clip clip = engine::AudioClip::Create("tts", std::move(m_clipData), 1, kSampleRate);
  m_clipData = {};
  if (!clip) return;
  if (!IsChatText) {
    PlayClip(clip, false);
    return;
  }
  if (chatSoundState == ::WebTTS::ChatSoundState::mute) {
    if (!currentPlayMessageId.empty()) CurrentPlayMessageId("");
    return;
  }
  if (VirtualHumanMgr::isVoicePlay || !clipQueue.empty() || queueAudioState == AudioState::IsPlaying) {
    clipQueue.push_back(std::move(clip));
  } else {
    PlayClip(clip, false);
    StageTrace::MarkNow(currentPlayMessageId, QuestionStages::Playback);
    queueAudioState = AudioState::IsPlaying;
  }
}

bool TTSCore::IsCollectingChat() {
  if (!m_clipData.empty()) return true;
  auto* client = TTSWebSocketClient::Instance();
  if (!client || !IsChatText) return false;
  const WebSocketState state = client->State();
  return state == WebSocketState::Connecting || state == WebSocketState::Open;
}

const ::GPTStrData* TTSCore::FindStream(const std::string& id) {
  if (id.empty() || !SocketMsgDistribute::Exists()) return nullptr;
  const auto& streams = SocketMsgDistribute::Instance().GPTStridDict;
  const auto it = streams.find(id);
  return it == streams.end() ? nullptr : &it->second;
}

void TTSCore::SetQueueClip() {
  if (!clipQueue.empty()) {
    if (auto* animator = VessaAnimatorController::Instance()) animator->SetIdle();
    Clip clip = std::move(clipQueue.front());
    clipQueue.pop_front();
    PlayClip(clip, false);
    StageTrace::MarkNow(currentPlayMessageId, QuestionStages::Playback);
    queueAudioState = AudioState::IsPlaying;
    return;
  }
  auto* client = TTSWebSocketClient::Instance();
  Log::Info("m_clipData:" + std::to_string(m_clipData.size()) + " " +
            TTSWebSocketClient::StateName(client ? client->State() : WebSocketState::Closed));
  if (const ::GPTStrData* stream = FindStream(currentPlayMessageId)) {
    if (!stream->isEnd) {
      queueAudioState = AudioState::Stop;
      return;
    }
    Log::Info("gpt:" + currentPlayMessageId + "输出完成");
  }
  // The request of the message's last piece may still be on its way: the message ends with it.
  if (ttsTextList.empty() && !IsCollectingChat()) {
    // A screen request on its way belongs to no message: ending the message does not drop it.
    const bool dropping = isNotToPlay;
    CurrentPlayMessageId("");
    if (!IsChatText) isNotToPlay = dropping;
  }
  queueAudioState = AudioState::Stop;
}

void TTSCore::CurrentPlayMessageId(const std::string& value) {
  if (value == currentPlayMessageId) return;
  const std::string previous = currentPlayMessageId;
  ClearChatData();
  currentPlayMessageId = value;
  auto* bridge = ProjectData::Instance();
  if (!bridge) return;
  if (!previous.empty()) bridge->SendPlayStatusChanged(previous, "2");
  if (!value.empty()) bridge->SendPlayStatusChanged(value, "1");
}

void TTSCore::SetCurrentPlay(const std::string& messageId, const std::string& text) {
  if (messageId.empty()) return;
  if (messageId == currentPlayMessageId) {
    CurrentPlayMessageId("");
    return;
  }
  const ::GPTStrData* stream = FindStream(messageId);
  if (!stream || stream->isEnd) {
    SetTTSText(messageId, text);
    return;
  }
  CurrentPlayMessageId(messageId);
  VirtualHumanMgr::isPlayOldGPTStr = true;
}

void TTSCore::SetTTSText(const std::string& messageId, const std::string& text) {
  if (!Tool::Util::CommonMethod::ReturnIsThanCharacter(text, kOnePieceWidth)) {
    Send_ttsreq_params(text, true, messageId);
    return;
  }
  // Pieces that cannot be spoken are left out here, so none of them stops the queue later. The
  // first piece left makes the message current: when the text starts with a mark, or its first
  // piece is too long, the next piece with words takes its place, and no piece of this message
  // joins the one that plays.
  std::vector<std::string> pieces;
  for (auto& piece : SplitAtMarks(text)) {
    if (piece.empty()) continue;
    if (!IsSpeakable(piece)) {
      Log::Warning("speech piece longer than " + std::to_string(kMaxTextLength) + " characters is skipped: " +
                   messageId);
      continue;
    }
    pieces.push_back(std::move(piece));
  }
  if (pieces.empty()) {
    // Nothing of it can be spoken: a message already current ends once nothing of it is on its way.
    FinishMessageIfIdle(messageId);
    return;
  }
  Send_ttsreq_params(pieces.front(), true, messageId);
  if (currentPlayMessageId != messageId) return;
  for (size_t i = 1; i < pieces.size(); ++i) ttsTextList.push_back(std::move(pieces[i]));
}

void TTSCore::PlayClip(const Clip& clip, bool isStop) {
  if (isStop) Stop();
  if (!audioSource) return;
  if (!clip || clip->frames() == 0) return;
  audioSource->SetClip(clip);
  audioSource->Play();
  VirtualHumanMgr::SpeakAniIsPlayAction.Raise(true);
}

void TTSCore::Stop() {
  if (!audioSource || !audioSource->clip()) return;
  audioSource->Stop();
  VirtualHumanMgr::SpeakAniIsPlayAction.Raise(false);
  if (auto* screens = UIMgr::Instance()) screens->HideTusi();
}

// ---- interrupts ----

void TTSCore::ClearChatData() {
  isNotToPlay = true;
  Stop();
  SocketMsgDistribute::tempgptstr = std::string();
  ttsTextList.clear();
  clipQueue.clear();
  queueAudioState = AudioState::Stop;
}

void TTSCore::ClearTempttsText() {
  isNotToPlay = true;
  Stop();
  tempttsText.clear();
}

void TTSCore::StopVoiceToInit() {
  ClearChatData();
  tempttsText.clear();
  CurrentPlayMessageId("");
}

// ---- sound state and named sounds ----

void TTSCore::SetChatSound(bool ismute) {
  isMute = ismute;
  if (!audioSource) return;
  audioSource->SetMute(ismute);
  chatSoundState = ismute ? ::WebTTS::ChatSoundState::mute : ::WebTTS::ChatSoundState::sonance;
}

void TTSCore::SetABCommonSoundResClip(const std::string& resName) {
  if (!audioSource) return;
  if (const auto it = soundsClipDict.find(resName); it != soundsClipDict.end()) {
    PlayClip(it->second, true);
    return;
  }
  if (auto* loader = ABLoadMgr::Instance()) {
    loader->LoadABCommonSounds(resName);
  } else {
    Log::Warning("named sound not loaded yet: " + resName);
  }
}

void TTSCore::SetLanguageStyleSoundResClip(const std::string& resName) {
  if (const auto it = soundsClipDict.find(resName); it != soundsClipDict.end()) PlayClip(it->second, true);
}

void TTSCore::AddDictSoundsClip(const std::string& resName, Clip clip) { soundsClipDict.emplace(resName, std::move(clip)); }

}  // namespace WebTTS
