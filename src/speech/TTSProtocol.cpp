#include "speech/TTSProtocol.h"

#include <bit>
#include <cstring>

#include "platform/crypto/Base64.h"
#include "platform/crypto/HmacSha256.h"
#include "platform/crypto/HttpDate.h"
#include "platform/crypto/PercentEncoding.h"
#include "platform/json/JsonWriter.h"
#include "platform/net/ServerAddress.h"

namespace WebTTS {
namespace {

constexpr float kScale = 1.0f / 32768.0f;

// Base64 characters decoded per step of AppendAudio: 3072 bytes, an even count, so no sample is
// split between steps, and small enough to stay in the first-level cache until converted.
constexpr size_t kChunkChars = 4096;
constexpr size_t kChunkBytes = kChunkChars / 4 * 3;
// Samples converted per inner block; a fixed count lets the compiler turn the block into vector
// instructions.
constexpr size_t kBlock = 16;

inline int16_t SampleAt(const uint8_t* s) {
  if constexpr (std::endian::native == std::endian::little) {
    int16_t v;
    std::memcpy(&v, s, 2);
    return v;
  } else {
    return static_cast<int16_t>(static_cast<uint16_t>(s[0] | (s[1] << 8)));
  }
}

// `count` samples from the PCM at `s` into `d`, which do not overlap; no branch per sample.
void Convert(const uint8_t* __restrict s, size_t count, float* __restrict d) {
  size_t i = 0;
  for (; i + kBlock <= count; i += kBlock) {
    for (size_t j = 0; j < kBlock; ++j) d[i + j] = static_cast<float>(SampleAt(s + 2 * (i + j))) * kScale;
  }
  for (; i < count; ++i) d[i] = static_cast<float>(SampleAt(s + 2 * i)) * kScale;
}

}  // namespace

std::optional<TTSProtocol::Signing> TTSProtocol::Sign(const std::string& url, const std::string& apiKey,
                                                      const std::string& apiSecret,
                                                      std::chrono::system_clock::time_point now, std::string& error) {
  const auto address = engine::ServerAddress::Parse(url, error);
  if (!address) return std::nullopt;
  Signing s;
  s.host = address->host;
  const std::string path = address->target.substr(0, address->target.find('?'));
  s.date = engine::HttpDate::Format(now);
  s.signature_origin = "host: " + s.host + "\n" + "date: " + s.date + "\n" + "GET " + path + " HTTP/1.1";
  s.signature = HmacSHA256(s.signature_origin, apiSecret);
  s.authorization_origin = "api_key=\"" + apiKey + "\", algorithm=\"hmac-sha256\", headers=\"host date request-line\", " +
                           "signature=\"" + s.signature + "\"";
  s.authorization = ToBase64String(s.authorization_origin);
  using engine::PercentEncoding;
  s.url = url + "?authorization=" + PercentEncoding::Encode(s.authorization) + "&date=" + PercentEncoding::Encode(s.date) +
          "&host=" + PercentEncoding::Encode(s.host);
  return s;
}

std::string TTSProtocol::RequestFrame(const std::string& appId, const std::string& vcn, std::string_view text) {
  using engine::JsonWriter;
  std::string out;
  out.reserve(160 + text.size() * 4 / 3);
  out += "{\"common\":{\"app_id\":";
  JsonWriter::AppendString(out, appId);
  out += "},\"business\":{\"aue\":\"raw\",\"vcn\":";
  JsonWriter::AppendString(out, vcn);
  out += ",\"pitch\":50,\"speed\":50,\"tte\":\"UTF8\"},\"data\":{\"status\":2,\"text\":\"";
  out += engine::Base64::Encode(text);
  out += "\"}}";
  return out;
}

// The text is decoded a chunk at a time into a small buffer that stays in the cache and converted
// from there into the samples' final place: one pass over the text, one write of the samples.
bool TTSProtocol::AppendAudio(std::string_view base64, std::vector<float>& out) {
  const auto size = engine::Base64::DecodedSize(base64);
  if (!size) return false;
  const size_t start = out.size();
  out.resize(start + *size / 2);
  float* d = out.data() + start;
  alignas(64) uint8_t chunk[kChunkBytes];
  for (size_t at = 0; at < base64.size(); at += kChunkChars) {
    const std::string_view part = base64.substr(at, kChunkChars);
    const bool last = at + part.size() == base64.size();
    // Padding may only end the whole text: a chunk before the last that ends in it is refused here,
    // since Decode would take it as the end of its own text.
    const auto written = last || part.back() != '=' ? engine::Base64::Decode(part, std::span(chunk)) : std::nullopt;
    if (!written) {
      out.resize(start);
      return false;
    }
    const size_t samples = *written / 2;
    Convert(chunk, samples, d);
    d += samples;
  }
  return true;
}

std::optional<size_t> TTSProtocol::AppendAudioString(std::string_view from, std::vector<float>& out) {
  const size_t start = out.size();
  // Room for one chunk of whole groups and the two bytes a padded last group may add.
  alignas(64) uint8_t chunk[kChunkBytes + 4];
  size_t at = 0;
  while (true) {
    const auto run = engine::Base64::DecodeGroups(from.substr(at), std::span(chunk, kChunkBytes));
    at += run.chars;
    size_t bytes = run.bytes;
    const bool full = run.chars == kChunkChars;
    if (!full) {
      // The text ends here: at the quote, or with one padded group and then the quote.
      if (at + 4 < from.size() && from[at + 4] == '"' && from[at + 3] == '=') {
        const auto tail = engine::Base64::Decode(from.substr(at, 4), std::span(chunk + bytes, 2));
        if (!tail) break;
        bytes += *tail;
        at += 4;
      } else if (at >= from.size() || from[at] != '"') {
        break;
      }
    }
    // Only the last step can leave an odd byte; it is not a sample.
    const size_t samples = bytes / 2;
    out.resize(out.size() + samples);
    Convert(chunk, samples, out.data() + out.size() - samples);
    if (!full) return at;
  }
  out.resize(start);
  return std::nullopt;
}

const TTSAnswerFrame& TTSProtocol::ReadAudio(std::string_view text, std::vector<float>& out, bool& audioOk) {
  const size_t start = out.size();
  frame_.Parse(text, [&out](std::string_view from) { return AppendAudioString(from, out); });
  if (frame_.kind() == TTSAnswerFrame::Kind::Audio && frame_.audioDecoded()) {
    audioOk = true;
    return frame_;
  }
  out.resize(start);
  audioOk = frame_.kind() == TTSAnswerFrame::Kind::Audio && (frame_.audio().empty() || AppendAudio(frame_.audio(), out));
  return frame_;
}

void TTSProtocol::AppendSamples(std::span<const uint8_t> bytes, std::vector<float>& out) {
  const size_t count = bytes.size() / 2;
  const size_t start = out.size();
  out.resize(start + count);
  Convert(bytes.data(), count, out.data() + start);
}

std::vector<float> TTSProtocol::bytesToFloat(std::span<const uint8_t> bytes) {
  std::vector<float> out;
  AppendSamples(bytes, out);
  return out;
}

std::string TTSProtocol::ToBase64String(const std::string& value) {
  if (value.empty()) return "";
  return engine::Base64::Encode(value);
}

std::string TTSProtocol::HmacSHA256(const std::string& message, const std::string& key) {
  const auto digest = engine::HmacSha256::Compute(key, message);
  if (!digest) return "";
  return engine::Base64::Encode(std::span<const uint8_t>(digest->data(), digest->size()));
}

}  // namespace WebTTS
