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

// `count` samples from the PCM at `s` into `d`; no branch per sample.
void Convert(const uint8_t* s, size_t count, float* d) {
  size_t i = 0;
  for (; i + kBlock <= count; i += kBlock) {
    int16_t block[kBlock];
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(block, s + 2 * i, sizeof block);
    } else {
      for (size_t j = 0; j < kBlock; ++j) block[j] = SampleAt(s + 2 * (i + j));
    }
    for (size_t j = 0; j < kBlock; ++j) d[i + j] = static_cast<float>(block[j]) * kScale;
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
