#include "support/LoopbackSpeechService.h"

#include <boost/json.hpp>

#include <array>
#include <cctype>

#include "platform/Utf8.h"
#include "platform/crypto/Base64.h"
#include "platform/crypto/HmacSha256.h"

namespace test {
namespace {

namespace json = boost::json;

constexpr std::array<std::string_view, 7> kDays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool Digits(std::string_view text, int& out) {
  out = 0;
  if (text.empty()) return false;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    out = out * 10 + (c - '0');
  }
  return true;
}

std::string Base64Of(const engine::HmacSha256::Digest& digest) {
  return engine::Base64::Encode(std::span<const uint8_t>(digest.data(), digest.size()));
}

// The quoted fields of an authorization: api_key="...", algorithm="...", ...
std::optional<std::string> Field(std::string_view text, std::string_view name) {
  const std::string key = std::string(name) + "=\"";
  size_t pos = 0;
  while ((pos = text.find(key, pos)) != std::string_view::npos) {
    if (pos == 0 || text[pos - 1] == ' ' || text[pos - 1] == ',') {
      const size_t start = pos + key.size();
      const size_t end = text.find('"', start);
      if (end == std::string_view::npos) return std::nullopt;
      return std::string(text.substr(start, end - start));
    }
    pos += key.size();
  }
  return std::nullopt;
}

const json::value* Member(const json::object& object, std::string_view key) { return object.if_contains(key); }

std::string Text(const json::object* object, std::string_view key) {
  if (!object) return {};
  const json::value* v = Member(*object, key);
  return v && v->is_string() ? std::string(v->as_string()) : std::string();
}

int64_t Integer(const json::object* object, std::string_view key) {
  if (!object) return -1;
  const json::value* v = Member(*object, key);
  return v && v->is_int64() ? v->as_int64() : -1;
}

const json::object* Object(const json::object& object, std::string_view key) {
  const json::value* v = Member(object, key);
  return v ? v->if_object() : nullptr;
}

}  // namespace

LoopbackSpeechService::LoopbackSpeechService(Account account) : account_(std::move(account)) {
  server_.SetHandshakeCheck([this](const LoopbackWebSocketServer::Handshake& h) { return CheckHandshake(h); });
  server_.SetResponder([this](const LoopbackWebSocketServer::Frame& f) { return Answer(f); });
}

void LoopbackSpeechService::SetNow(std::chrono::system_clock::time_point now) {
  std::lock_guard lock(mutex_);
  now_ = now;
}

void LoopbackSpeechService::RefuseNextHandshakes(size_t count, unsigned status) {
  std::lock_guard lock(mutex_);
  refuseCount_ = count;
  refuseStatus_ = status;
}

void LoopbackSpeechService::FailNextRequests(size_t count, int code) {
  std::lock_guard lock(mutex_);
  failCount_ = count;
  failCode_ = code;
}

void LoopbackSpeechService::HoldAnswers(bool hold) {
  std::lock_guard lock(mutex_);
  hold_ = hold;
}

void LoopbackSpeechService::ReleaseAnswers() {
  std::vector<LoopbackWebSocketServer::Frame> frames;
  {
    std::lock_guard lock(mutex_);
    frames.swap(held_);
  }
  for (auto& frame : frames) server_.Push(frame.connection, std::move(frame.data));
}

void LoopbackSpeechService::SetSamplesPerCharacter(size_t samples) {
  std::lock_guard lock(mutex_);
  samplesPerCharacter_ = samples;
}

void LoopbackSpeechService::SetFrameBytes(size_t bytes) {
  std::lock_guard lock(mutex_);
  frameBytes_ = bytes == 0 ? 2 : bytes;
}

void LoopbackSpeechService::EscapeSlashes(bool escape) {
  std::lock_guard lock(mutex_);
  escapeSlashes_ = escape;
}

std::vector<LoopbackSpeechService::Request> LoopbackSpeechService::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<LoopbackSpeechService::Verdict> LoopbackSpeechService::verdicts() const {
  std::lock_guard lock(mutex_);
  return verdicts_;
}

size_t LoopbackSpeechService::heldCount() const {
  std::lock_guard lock(mutex_);
  return held_.size();
}

std::vector<int16_t> LoopbackSpeechService::Pcm(std::string_view text) const {
  size_t perCharacter;
  {
    std::lock_guard lock(mutex_);
    perCharacter = samplesPerCharacter_;
  }
  std::vector<int16_t> out;
  uint32_t index = 0;
  for (size_t pos = 0; pos < text.size(); ++index) {
    const char32_t c = engine::Utf8::Next(text, pos);
    uint32_t x = static_cast<uint32_t>(c) * 2654435761u + index * 40503u;
    for (size_t j = 0; j < perCharacter; ++j) {
      x = x * 1664525u + 1013904223u;
      out.push_back(static_cast<int16_t>(x >> 16));
    }
  }
  return out;
}

std::vector<float> LoopbackSpeechService::ExpectedSamples(std::string_view text) const {
  std::vector<float> out;
  for (int16_t s : Pcm(text)) out.push_back(static_cast<float>(s) / 32768.0f);
  return out;
}

std::vector<std::string> LoopbackSpeechService::AnswerFrames(std::string_view text) const {
  const std::vector<int16_t> pcm = Pcm(text);
  std::string bytes;
  for (int16_t s : pcm) {
    const auto u = static_cast<uint16_t>(s);
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  size_t frameBytes;
  bool escape;
  {
    std::lock_guard lock(mutex_);
    frameBytes = frameBytes_;
    escape = escapeSlashes_;
  }
  std::vector<std::string> frames;
  size_t offset = 0;
  do {
    const size_t take = std::min(frameBytes, bytes.size() - offset);
    std::string audio = engine::Base64::Encode(std::string_view(bytes).substr(offset, take));
    if (escape) {
      std::string escaped;
      for (char c : audio) {
        if (c == '/') escaped += '\\';
        escaped += c;
      }
      audio = std::move(escaped);
    }
    offset += take;
    const int status = offset >= bytes.size() ? 2 : 1;
    frames.push_back(R"({"code":0,"message":"success","sid":"tts0001","data":{"audio":")" + audio +
                     R"(","status":)" + std::to_string(status) + R"(,"ced":")" + std::to_string(offset / 2) + "\"}}");
  } while (offset < bytes.size());
  return frames;
}

std::optional<std::chrono::system_clock::time_point> LoopbackSpeechService::ParseHttpDate(std::string_view text) {
  // "Wed, 10 Jul 2019 07:35:43 GMT"
  if (text.size() != 29 || text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' || text[16] != ' ' ||
      text[19] != ':' || text[22] != ':' || text.substr(25) != " GMT") {
    return std::nullopt;
  }
  int day, year, hour, minute, second;
  if (!Digits(text.substr(5, 2), day) || !Digits(text.substr(12, 4), year) || !Digits(text.substr(17, 2), hour) ||
      !Digits(text.substr(20, 2), minute) || !Digits(text.substr(23, 2), second)) {
    return std::nullopt;
  }
  int month = 0;
  while (month < 12 && kMonths[month] != text.substr(8, 3)) ++month;
  if (month == 12 || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  using namespace std::chrono;
  const year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month + 1)},
                            std::chrono::day{static_cast<unsigned>(day)}};
  if (!date.ok()) return std::nullopt;
  const sys_days days{date};
  if (kDays[weekday{days}.c_encoding()] != text.substr(0, 3)) return std::nullopt;
  return system_clock::time_point(days) + hours{hour} + minutes{minute} + seconds{second};
}

std::string LoopbackSpeechService::DecodeQueryValue(std::string_view value) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < value.size() && hex(value[i + 1]) >= 0 && hex(value[i + 2]) >= 0) {
      out += static_cast<char>(hex(value[i + 1]) * 16 + hex(value[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

LoopbackSpeechService::Verdict LoopbackSpeechService::Verify(const LoopbackWebSocketServer::Handshake& handshake) const {
  Verdict v;
  v.connection = handshake.connection;
  auto refuse = [&v](unsigned status, std::string reason) {
    v.status = status;
    v.reason = std::move(reason);
    return v;
  };
  const std::string_view target = handshake.target;
  const size_t mark = target.find('?');
  const std::string_view path = target.substr(0, mark);
  if (path != kPath) return refuse(404, "unknown path");
  std::optional<std::string> authorization, date, host;
  if (mark != std::string_view::npos) {
    std::string_view query = target.substr(mark + 1);
    while (!query.empty()) {
      const size_t amp = query.find('&');
      const std::string_view pair = query.substr(0, amp);
      query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
      const size_t eq = pair.find('=');
      if (eq == std::string_view::npos) continue;
      const std::string_view name = pair.substr(0, eq);
      std::string value = DecodeQueryValue(pair.substr(eq + 1));
      if (name == "authorization") authorization = std::move(value);
      else if (name == "date") date = std::move(value);
      else if (name == "host") host = std::move(value);
    }
  }
  if (!authorization || !date || !host) return refuse(401, "authorization, date and host are required");
  v.date = *date;
  v.host = *host;
  const std::string hostHeader = handshake.Header("Host").value_or("");
  if (hostHeader.substr(0, hostHeader.find(':')) != *host) return refuse(401, "host does not match the Host header");

  const auto when = ParseHttpDate(*date);
  if (!when) return refuse(403, "a valid date is required");
  std::chrono::system_clock::time_point now;
  {
    std::lock_guard lock(mutex_);
    now = now_.value_or(std::chrono::system_clock::now());
  }
  const auto skew = std::chrono::duration_cast<std::chrono::seconds>(*when > now ? *when - now : now - *when);
  if (skew.count() > kAllowedSkewSeconds) return refuse(403, "date is more than 300 s off");

  std::vector<uint8_t> decoded;
  if (!engine::Base64::Decode(*authorization, decoded)) return refuse(401, "authorization is not Base64");
  const std::string origin(decoded.begin(), decoded.end());
  const auto apiKey = Field(origin, "api_key");
  const auto algorithm = Field(origin, "algorithm");
  const auto headers = Field(origin, "headers");
  const auto signature = Field(origin, "signature");
  if (!apiKey || !algorithm || !headers || !signature) return refuse(401, "authorization lacks a field");
  v.signature = *signature;
  if (*apiKey != account_.apiKey) return refuse(401, "unknown api_key");
  if (*algorithm != "hmac-sha256") return refuse(401, "unsupported algorithm");
  if (*headers != "host date request-line") return refuse(401, "unsupported headers");
  const std::string signed_ = "host: " + *host + "\ndate: " + *date + "\nGET " + std::string(path) + " HTTP/1.1";
  const auto digest = engine::HmacSha256::Compute(account_.apiSecret, signed_);
  if (!digest || Base64Of(*digest) != *signature) return refuse(401, "signature does not match");
  return v;
}

unsigned LoopbackSpeechService::CheckHandshake(const LoopbackWebSocketServer::Handshake& handshake) {
  Verdict verdict = Verify(handshake);
  {
    std::lock_guard lock(mutex_);
    if (verdict.status == 0 && refuseCount_ > 0) {
      --refuseCount_;
      verdict.status = refuseStatus_;
      verdict.reason = "refused on cue";
    }
    verdicts_.push_back(verdict);
  }
  return verdict.status;
}

std::string LoopbackSpeechService::ErrorFrame(int code, std::string_view message, int connection) {
  json::object frame{{"code", code}, {"message", message}, {"sid", "tts" + std::to_string(connection)}};
  return json::serialize(frame);
}

std::optional<LoopbackSpeechService::Request> LoopbackSpeechService::ReadRequest(
    const LoopbackWebSocketServer::Frame& frame, int& errorCode) const {
  errorCode = 10160;
  if (frame.binary) return std::nullopt;
  json::error_code ec;
  const json::value parsed = json::parse(frame.data, ec);
  if (ec || !parsed.is_object()) return std::nullopt;
  const json::object& root = parsed.as_object();
  Request r;
  r.connection = frame.connection;
  for (const auto& member : root) {
    r.order.emplace_back(member.key());
    if (const auto* inner = member.value().if_object()) {
      for (const auto& sub : *inner) r.order.push_back(std::string(member.key()) + "." + std::string(sub.key()));
    }
  }
  const json::object* common = Object(root, "common");
  const json::object* business = Object(root, "business");
  const json::object* data = Object(root, "data");
  r.appId = Text(common, "app_id");
  r.aue = Text(business, "aue");
  r.vcn = Text(business, "vcn");
  r.tte = Text(business, "tte");
  r.pitch = Integer(business, "pitch");
  r.speed = Integer(business, "speed");
  r.status = Integer(data, "status");
  errorCode = 10313;
  if (r.appId != account_.appId) return std::nullopt;
  errorCode = 10106;
  if (r.aue != "raw" || r.tte != "UTF8" || r.status != 2) return std::nullopt;
  std::vector<uint8_t> text;
  if (!engine::Base64::Decode(Text(data, "text"), text) || text.empty()) return std::nullopt;
  r.text.assign(text.begin(), text.end());
  errorCode = 0;
  return r;
}

std::vector<LoopbackWebSocketServer::Frame> LoopbackSpeechService::Answer(const LoopbackWebSocketServer::Frame& frame) {
  int errorCode = 0;
  std::optional<Request> request;
  bool fail = false;
  {
    std::lock_guard lock(mutex_);
    if (failCount_ > 0) {
      --failCount_;
      fail = true;
      errorCode = failCode_;
    }
  }
  if (!fail) {
    request = ReadRequest(frame, errorCode);
    fail = !request;
  }
  if (fail) {
    // The service answers a bad request with one error frame and closes the connection.
    server_.CloseConnection(frame.connection, 1000, "error");
    return {{frame.connection, ErrorFrame(errorCode, "request refused", frame.connection), false}};
  }
  std::vector<LoopbackWebSocketServer::Frame> out;
  for (auto& text : AnswerFrames(request->text)) out.push_back({frame.connection, std::move(text), false});
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(*request));
    if (hold_) {
      held_.insert(held_.end(), out.begin(), out.end());
      out.clear();
    }
  }
  return out;
}

}  // namespace test
