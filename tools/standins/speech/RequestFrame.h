// The one request frame of a speech connection, read and checked as the service does: common.app_id
// must be the account's, business must name the voice (vcn), the audio format (aue "raw", auf
// 16 kHz 16-bit PCM when given) and the text encoding (tte "UTF8"), speed, pitch and volume lie in
// 0 ... 100 when given, data.status is 2 (the whole text in this frame) and data.text is the Base64
// of at most 7,999 bytes of UTF-8 text. A frame that fails gets the service's error code and message.
// Stateless; any thread.
#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace standins::speech {

class RequestFrame {
 public:
  struct Request {
    std::string appId;
    std::string vcn;
    int speed = 50;
    int pitch = 50;
    int volume = 50;
    std::string text;  // decoded, UTF-8
  };
  struct Refusal {
    int code = 0;
    std::string message;
  };

  // The service's error codes for a bad request frame.
  static constexpr int kBadJson = 10160;      // "parse request json error"
  static constexpr int kBadBase64 = 10161;    // "parse base64 string error"
  static constexpr int kMissing = 10163;      // "param validate error: ..."
  static constexpr int kBadValue = 10007;     // "get invalid ...": a value out of range or not offered
  static constexpr int kTextLength = 10109;   // the text is longer than the service takes
  static constexpr int kBadAppId = 10313;     // "appid cannot be empty" / "invalid appid"
  // The text's limit in bytes before Base64, exclusive.
  static constexpr size_t kMaxTextBytes = 8000;

  static std::variant<Request, Refusal> Parse(std::string_view frame, std::string_view appId);
};

}  // namespace standins::speech
