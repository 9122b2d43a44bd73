#include "GatewayCheck.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <map>

#include "Base64.h"

namespace standins::speech {
namespace {

// The gateway's own wording of its refusals.
constexpr const char* kUnauthorized = "Unauthorized";
constexpr const char* kBadCredentials = "HMAC signature cannot be verified";
constexpr const char* kNoMatch = "HMAC signature does not match";
constexpr const char* kBadDate =
    "HMAC signature cannot be verified, a valid date or x-date header is required for HMAC Authentication";

constexpr std::array<std::string_view, 7> kWeekdays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

GatewayCheck::Verdict Refuse(unsigned status, const char* message, std::string reason) {
  return {status, message, std::move(reason)};
}

std::optional<int> Number(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  int value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The fields of a decoded authorization: name="value" pairs separated by commas and spaces. A
// repeated name or text that does not have this form gives nullopt.
std::optional<std::map<std::string, std::string, std::less<>>> Fields(std::string_view text) {
  std::map<std::string, std::string, std::less<>> fields;
  size_t at = 0;
  const auto skipSpaces = [&] {
    while (at < text.size() && text[at] == ' ') ++at;
  };
  skipSpaces();
  while (at < text.size()) {
    const size_t eq = text.find('=', at);
    if (eq == std::string_view::npos || eq == at || eq + 1 >= text.size() || text[eq + 1] != '"') return std::nullopt;
    const std::string_view name = text.substr(at, eq - at);
    const size_t close = text.find('"', eq + 2);
    if (close == std::string_view::npos) return std::nullopt;
    if (!fields.emplace(std::string(name), std::string(text.substr(eq + 2, close - eq - 2))).second) return std::nullopt;
    at = close + 1;
    skipSpaces();
    if (at == text.size()) break;
    if (text[at] != ',') return std::nullopt;
    ++at;
    skipSpaces();
  }
  return fields;
}

}  // namespace

GatewayCheck::GatewayCheck(std::string apiKey, std::string apiSecret)
    : apiKey_(std::move(apiKey)), apiSecret_(std::move(apiSecret)) {}

std::string GatewayCheck::Signature(std::string_view secret, std::string_view origin) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (!HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
            reinterpret_cast<const unsigned char*>(origin.data()), origin.size(), digest.data(), &length)) {
    return "";
  }
  return Base64::Encode(std::string_view(reinterpret_cast<const char*>(digest.data()), length));
}

std::optional<std::chrono::system_clock::time_point> GatewayCheck::ParseHttpDate(std::string_view text) {
  // "Wed, 10 Jul 2019 07:35:43 GMT"
  if (text.size() != 29 || text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' || text[16] != ' ' ||
      text[19] != ':' || text[22] != ':' || text.substr(25) != " GMT") {
    return std::nullopt;
  }
  const auto day = Number(text.substr(5, 2));
  const auto year = Number(text.substr(12, 4));
  const auto hour = Number(text.substr(17, 2));
  const auto minute = Number(text.substr(20, 2));
  const auto second = Number(text.substr(23, 2));
  if (!day || !year || !hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
  unsigned month = 0;
  while (month < kMonths.size() && kMonths[month] != text.substr(8, 3)) ++month;
  if (month == kMonths.size()) return std::nullopt;
  using namespace std::chrono;
  const year_month_day date{std::chrono::year{*year}, std::chrono::month{month + 1}, std::chrono::day{static_cast<unsigned>(*day)}};
  if (!date.ok()) return std::nullopt;
  const sys_days days{date};
  if (kWeekdays[weekday{days}.c_encoding()] != text.substr(0, 3)) return std::nullopt;
  return system_clock::time_point{days} + hours{*hour} + minutes{*minute} + seconds{*second};
}

std::optional<std::string> GatewayCheck::DecodeQueryValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      if (i + 2 >= value.size()) return std::nullopt;
      const int high = HexDigit(value[i + 1]);
      const int low = HexDigit(value[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

GatewayCheck::Verdict GatewayCheck::Check(std::string_view target, std::string_view hostHeader,
                                          std::chrono::system_clock::time_point now) const {
  const size_t mark = target.find('?');
  const std::string_view path = target.substr(0, mark);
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
      std::optional<std::string>* slot = name == "authorization" ? &authorization
                                         : name == "date"        ? &date
                                         : name == "host"        ? &host
                                                                 : nullptr;
      if (!slot) continue;
      auto value = DecodeQueryValue(pair.substr(eq + 1));
      if (!value) return Refuse(401, kUnauthorized, "the query value of " + std::string(name) + " has a broken escape");
      *slot = std::move(value);
    }
  }
  if (!authorization || authorization->empty() || !date || date->empty() || !host || host->empty()) {
    return Refuse(401, kUnauthorized, "authorization, date and host are required in the query");
  }
  // The Host header's name without its port ("[::1]:8080" keeps its brackets).
  std::string_view headerName = hostHeader;
  if (const size_t colon = hostHeader.rfind(':');
      colon != std::string_view::npos && hostHeader.find(']', colon) == std::string_view::npos &&
      (hostHeader.front() == '[' || hostHeader.find(':') == colon)) {
    headerName = hostHeader.substr(0, colon);
  }
  if (headerName != *host) {
    return Refuse(401, kNoMatch, "the query's host \"" + *host + "\" is not the Host header \"" + std::string(hostHeader) + "\"");
  }

  const auto when = ParseHttpDate(*date);
  if (!when) return Refuse(403, kBadDate, "the date \"" + *date + "\" is not an HTTP date");
  const auto skew = *when > now ? *when - now : now - *when;
  if (skew > kAllowedSkew) {
    return Refuse(403, kBadDate,
                  "the date \"" + *date + "\" is " +
                      std::to_string(std::chrono::duration_cast<std::chrono::seconds>(skew).count()) +
                      " s off the gateway's clock");
  }

  const auto origin = Base64::Decode(*authorization);
  if (!origin) return Refuse(401, kUnauthorized, "the authorization is not Base64");
  const auto fields = Fields(*origin);
  if (!fields) return Refuse(401, kUnauthorized, "the authorization is not a list of name=\"value\" fields");
  const auto field = [&fields](std::string_view name) -> const std::string* {
    const auto it = fields->find(name);
    return it == fields->end() ? nullptr : &it->second;
  };
  const std::string* apiKey = field("api_key");
  const std::string* algorithm = field("algorithm");
  const std::string* headers = field("headers");
  const std::string* signature = field("signature");
  if (!apiKey || !algorithm || !headers || !signature) {
    return Refuse(401, kUnauthorized, "the authorization lacks api_key, algorithm, headers or signature");
  }
  if (*apiKey != apiKey_) return Refuse(401, kBadCredentials, "the api_key is not the account's");
  if (*algorithm != "hmac-sha256") return Refuse(401, kBadCredentials, "the algorithm \"" + *algorithm + "\" is not hmac-sha256");
  if (*headers != "host date request-line") {
    return Refuse(401, kBadCredentials, "the signed headers \"" + *headers + "\" are not \"host date request-line\"");
  }
  const std::string signedText = "host: " + *host + "\ndate: " + *date + "\nGET " + std::string(path) + " HTTP/1.1";
  const std::string expected = Signature(apiSecret_, signedText);
  if (expected.empty() || expected != *signature) return Refuse(401, kNoMatch, "the signature does not match");
  return {};
}

}  // namespace standins::speech
