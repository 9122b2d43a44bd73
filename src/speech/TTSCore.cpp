#include "speech/TTSCore.h"

#include <algorithm>
#include <chrono>

#include "avatar/VirtualHumanMgr.h"
#include "bridge/ProjectData.h"
#include "foundation/CommonMethod.h"
#include "http/NetWorkMgr.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/RuntimeSettings.h"
#include "platform/Utf8.h"
#include "platform/audio/AudioOutput.h"
#include "platform/crypto/Base64.h"
#include "platform/crypto/HmacSha256.h"
#include "platform/crypto/HttpDate.h"
#include "platform/crypto/PercentEncoding.h"
#include "platform/json/JsonWriter.h"
#include "platform/net/ServerAddress.h"
#include "replies/SocketMsgDistribute.h"
#include "screens/UIMgr.h"
#include "speech/TTSWebSocketClient.h"
#if __has_include("avatar/VessaAnimatorController.h")
#include "avatar/VessaAnimatorController.h"
#define VESSA_HAS_ANIMATOR 1
#endif
#if __has_include("assets/ABLoadMgr.h")
#include "assets/ABLoadMgr.h"
#define VESSA_HAS_ASSET_LOADER 1
#endif

using engine::Log;
using engine::WebSocketState;

namespace WebTTS {
namespace {

constexpr std::string_view kFullWidthComma = "\xEF\xBC\x8C";  // "，"
constexpr std::string_view kFullWidthStop = "\xE3\x80\x82";   // "。"
// A chat text up to this display width is spoken in one piece.
constexpr int kOnePieceWidth = 30;
// A screen text longer than this many characters gets the longer talking animation.
constexpr size_t kLongVoiceText = 20;

// Calls into parts that may not be built into this library yet: each does nothing until its
// class has the operation.
template <class Screens>
void HideToastOn() {
  if constexpr (requires(Screens& s) { s.HideTusi(); }) {
    if (auto* screens = Screens::Instance()) screens->HideTusi();
  }
}

template <class Animator>
void SetIdleOn() {
  if constexpr (requires(Animator& a) { a.SetIdle(); }) {
    if (auto* animator = Animator::Instance()) animator->SetIdle();
  }
}

// True when the asset loader took the request.
template <class Loader>
bool LoadCommonSoundsOn(const std::string& resName) {
  if constexpr (requires(Loader& l, const std::string& name) { l.LoadABCommonSounds(name); }) {
    if (auto* loader = Loader::Instance()) {
      loader->LoadABCommonSounds(resName);
      return true;
    }
  }
  return false;
}

void SetAvatarIdle() {
#ifdef VESSA_HAS_ANIMATOR
  SetIdleOn<VessaAnimatorController>();
#endif
}

bool LoadCommonSounds([[maybe_unused]] const std::string& resName) {
#ifdef VESSA_HAS_ASSET_LOADER
  return LoadCommonSoundsOn<ABLoadMgr>(resName);
#else
  return false;
#endif
}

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

void TTSCore::Awake() {
  ComponentSingleton<TTSCore>::Awake();
  if (Instance() != this) return;
  const auto& settings = engine::RuntimeSettings::Get();
  url = settings.ttsUrl.value_or("");
  APPID = settings.ttsAppId.value_or("");
  APIKey = settings.ttsApiKey.value_or("");
  APISecret = settings.ttsApiSecret.value_or("");
  Log::AddSecret(APISecret);
  // The speech player is the sound the runtime makes, so its output is set up with it.
  if (settings.audioOutput && !settings.audioOutput->empty()) {
    engine::AudioOutput::SetCurrent(engine::AudioOutput::Create(*settings.audioOutput, settings.audioFolder.value_or("")));
  }
}

void TTSCore::Start() {
  if (Instance() != this) return;
  closeSub_ = TTSCloseAction.Subscribe([this] { OnTTSCloseAction(); });
  voiceConfSub_ = HttpMessage::NetWorkMgr::GetVoiceConfAction.Subscribe(
      [this](const std::optional<HttpMessage::VoiceConfData>& data) { OnGetVoiceConfAction(data); });
  // Silent until the host reports its sound setting.
  if (audioSource) audioSource->SetMute(true);
  chatSoundState = ::WebTTS::ChatSoundState::mute;
}

void TTSCore::OnDestroy() {
  closeSub_.Reset();
  voiceConfSub_.Reset();
  ComponentSingleton<TTSCore>::OnDestroy();
}

// ---- protocol ----

std::string TTSCore::GetUrl(const std::string& url_) {
  std::string error;
  const auto address = engine::ServerAddress::Parse(url_, error);
  if (!address) {
    Log::Error("speech service address is not usable: " + error);
    return "";
  }
  const std::string& host = address->host;
  const std::string path = address->target.substr(0, address->target.find('?'));
  const std::string date = engine::HttpDate::Format(engine().clock().UtcNow());

  signature_origin = "host: " + host + "\n" + "date: " + date + "\n" + "GET " + path + " HTTP/1.1";
  signature_sha = HmacSHA256(signature_origin, APISecret);
  signature = signature_sha;
  authorization_origin = "api_key=\"" + APIKey + "\", algorithm=\"hmac-sha256\", headers=\"host date request-line\", " +
                         "signature=\"" + signature + "\"";
  authorization = ToBase64String(authorization_origin);
  RememberSecrets(url_);

  using engine::PercentEncoding;
  return url_ + "?authorization=" + PercentEncoding::Encode(authorization) + "&date=" + PercentEncoding::Encode(date) +
         "&host=" + PercentEncoding::Encode(host);
}

// The signed values of this connection and the one before stay hidden from the log; older ones
// are let go, so the list does not grow with every sentence spoken.
void TTSCore::RememberSecrets(const std::string&) {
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

std::string TTSCore::CreateJsonData(const std::string& text) {
  using engine::JsonWriter;
  std::string out;
  out.reserve(160 + text.size() * 4 / 3);
  out += "{\"common\":{\"app_id\":";
  JsonWriter::AppendString(out, APPID);
  out += "},\"business\":{\"aue\":\"raw\",\"vcn\":";
  JsonWriter::AppendString(out, vcn);
  out += ",\"pitch\":50,\"speed\":50,\"tte\":\"UTF8\"},\"data\":{\"status\":2,\"text\":\"";
  out += engine::Base64::Encode(text);
  out += "\"}}";
  return out;
}

void TTSCore::HandleAnswerFrame(std::string_view text) {
  switch (frame_.Parse(text)) {
    case TTSAnswerFrame::Kind::Invalid:
      Log::Error("speech answer frame is not a JSON object: " + frame_.error());
      return;
    case TTSAnswerFrame::Kind::NoCode:
    case TTSAnswerFrame::Kind::NoAudio:
      return;
    case TTSAnswerFrame::Kind::Failed:
      Log::Error("语音合成失败 code: " + frame_.code());
      return;
    case TTSAnswerFrame::Kind::BadStatus:
      Log::Error("speech answer frame dropped: " + frame_.error());
      return;
    case TTSAnswerFrame::Kind::Audio:
      if (frame_.audioMalformed()) Log::Error("speech answer frame has \"audio\" that is not text; its audio is dropped");
      Prepare_clipData(frame_.audio(), frame_.status());
      return;
  }
}

void TTSCore::Prepare_clipData(std::string_view audio_data, int end_flag) {
  if (!audio_data.empty()) {
    if (engine::Base64::Decode(audio_data, pcm_)) {
      AppendSamples(pcm_, m_clipData);
    } else {
      Log::Error("speech audio is not valid Base64; the chunk is dropped");
    }
  }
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
    StartTTS();
  }
  m_clipData.clear();
}

std::vector<float> TTSCore::bytesToFloat(std::span<const uint8_t> bytes) {
  std::vector<float> out;
  AppendSamples(bytes, out);
  return out;
}

void TTSCore::AppendSamples(std::span<const uint8_t> bytes, std::vector<float>& out) {
  const size_t count = bytes.size() / 2;
  const size_t start = out.size();
  out.resize(start + count);
  const uint8_t* s = bytes.data();
  float* d = out.data() + start;
  constexpr float kScale = 1.0f / 32768.0f;
  for (size_t i = 0; i < count; ++i) {
    const auto sample = static_cast<int16_t>(static_cast<uint16_t>(s[2 * i] | (s[2 * i + 1] << 8)));
    d[i] = static_cast<float>(sample) * kScale;
  }
}

std::string TTSCore::ToBase64String(const std::string& value) {
  if (value.empty()) return "";
  return engine::Base64::Encode(value);
}

std::string TTSCore::HmacSHA256(const std::string& message, const std::string& key) {
  const auto digest = engine::HmacSha256::Compute(key, message);
  if (!digest) return "";
  return engine::Base64::Encode(std::span<const uint8_t>(digest->data(), digest->size()));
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
  if (engine::Utf8::Length(text) > kMaxTextLength) return;
  IsChatText = isChatText;
  if (isChatText) {
    CurrentPlayMessageId(messageId);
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

void TTSCore::SendAgainText() {
  auto* client = TTSWebSocketClient::Instance();
  if (!client) return;
  bool sent = false;
  if (IsChatText) {
    if (!ttsTextList.empty() && !currentPlayMessageId.empty()) {
      const std::string text = ttsTextList.front();
      Log::Info("tempgptstr1:" + text);
      ttsTextList.erase(ttsTextList.begin());
      if (!text.empty()) {
        client->Send(CreateJsonData(text));
        sent = true;
      }
    }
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
    if (!ttsTextList.empty() && !currentPlayMessageId.empty()) {
      const std::string next = ttsTextList.front();
      const std::string id = currentPlayMessageId;
      Send_ttsreq_params(next, true, id);
      return;
    }
    // Nothing more will play for this message unless a clip still does: let the queue finish it.
    if (!currentPlayMessageId.empty() && clipQueue.empty() && queueAudioState == AudioState::Stop &&
        !VirtualHumanMgr::isVoicePlay) {
      SetQueueClip();
    }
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
    SetAvatarIdle();
    Clip clip = std::move(clipQueue.front());
    clipQueue.pop_front();
    PlayClip(clip, false);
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
  const std::vector<std::string> pieces = SplitAtMarks(text);
  // The first piece makes the message current; when the text starts with a mark that piece is
  // empty, and the first piece with words takes its place.
  size_t first = 0;
  while (first + 1 < pieces.size() && pieces[first].empty()) ++first;
  Send_ttsreq_params(pieces[first], true, messageId);
  for (size_t i = first + 1; i < pieces.size(); ++i) {
    if (!pieces[i].empty()) ttsTextList.push_back(pieces[i]);
  }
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
  HideToastOn<UIMgr>();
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
  if (!LoadCommonSounds(resName)) Log::Warning("named sound not loaded yet: " + resName);
}

void TTSCore::SetLanguageStyleSoundResClip(const std::string& resName) {
  if (const auto it = soundsClipDict.find(resName); it != soundsClipDict.end()) PlayClip(it->second, true);
}

void TTSCore::AddDictSoundsClip(const std::string& resName, Clip clip) { soundsClipDict.emplace(resName, std::move(clip)); }

}  // namespace WebTTS
