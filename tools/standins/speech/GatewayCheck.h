// The check the speech service's gateway makes of every WebSocket handshake before the service sees
// it. The query of the request target carries authorization, date and host; the authorization is
// the Base64 of `api_key="...", algorithm="hmac-sha256", headers="host date request-line",
// signature="..."`, and the signature is Base64 of HMAC-SHA256, keyed with the account's secret,
// over "host: <host>\ndate: <date>\nGET <path> HTTP/1.1". A missing value, an unknown key or a
// signature that does not match is refused with 401; a date that is not an HTTP date or lies more
// than 300 s from the gateway's clock with 403. Query values are form-decoded, so a "+" the client
// did not percent-encode reads as a space and breaks the signature, as it does at the real gateway.
// Immutable after construction; any thread.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace standins::speech {

class GatewayCheck {
 public:
  struct Verdict {
    unsigned status = 0;  // 0: let through; otherwise the HTTP status of the refusal
    std::string message;  // the refusal's body text, as the gateway words it
    std::string reason;   // what exactly failed, for the service's log
  };

  static constexpr std::chrono::seconds kAllowedSkew{300};

  GatewayCheck(std::string apiKey, std::string apiSecret);

  // `target` is the request target ("/v2/tts?authorization=...&date=...&host=..."), `hostHeader`
  // the request's Host header (a port after the name is ignored), `now` the gateway's clock.
  Verdict Check(std::string_view target, std::string_view hostHeader, std::chrono::system_clock::time_point now) const;

  // Base64 of HMAC-SHA256(secret, origin); "" if OpenSSL cannot compute it.
  static std::string Signature(std::string_view secret, std::string_view origin);
  // An RFC 1123 date ("Wed, 10 Jul 2019 07:35:43 GMT") read back; nullopt unless it is exactly
  // that form with a weekday that fits the date.
  static std::optional<std::chrono::system_clock::time_point> ParseHttpDate(std::string_view text);
  // Form decoding of one query value: "%XX" escapes, "+" as a space; nullopt for a broken escape.
  static std::optional<std::string> DecodeQueryValue(std::string_view value);

 private:
  std::string apiKey_;
  std::string apiSecret_;
};

}  // namespace standins::speech
