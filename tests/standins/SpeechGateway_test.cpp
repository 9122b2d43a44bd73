// The speech stand-in's gateway against the service's documented signing example, and the table of
// handshakes it refuses, over loopback.
#include <gtest/gtest.h>

#include <boost/beast/core/detail/base64.hpp>

#include <cctype>
#include <chrono>
#include <mutex>
#include <optional>
#include <vector>
#include <string>

#include "GatewayCheck.h"
#include "SpeechService.h"
#include "SpeechTestClient.h"

namespace {

using namespace std::chrono_literals;
using standins::speech::GatewayCheck;

// The service's documented signing example.
constexpr const char* kSecret = "secretxxxxxxxx2df7900c09xxxxxxxx";
constexpr const char* kKey = "keyxxxxxxxx8ee279348519exxxxxxxx";
constexpr const char* kHost = "iat-api.xfyun.cn";
constexpr const char* kDate = "Wed, 10 Jul 2019 07:35:43 GMT";
constexpr const char* kPath = "/v2/iat";
constexpr const char* kSignature = "Hp3Ty4ZkSBmL8jKyOLpQiv9Sr5nvmeYEH7WsL/ZO2Jg=";
constexpr std::chrono::sys_seconds kSigned{std::chrono::seconds{1562744143}};  // the date above

std::string Base64(const std::string& bytes) {
  std::string out(boost::beast::detail::base64::encoded_size(bytes.size()), '\0');
  out.resize(boost::beast::detail::base64::encode(out.data(), bytes.data(), bytes.size()));
  return out;
}

// Percent-encoding of a query value: everything but the unreserved characters.
std::string Encode(const std::string& value) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : value) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string Authorization(const std::string& key, const std::string& signature) {
  return Base64("api_key=\"" + key + "\", algorithm=\"hmac-sha256\", headers=\"host date request-line\", signature=\"" +
                signature + "\"");
}

TEST(SpeechGateway, SignsTheDocumentedExample) {
  EXPECT_EQ(GatewayCheck::Signature(kSecret, std::string("host: ") + kHost + "\ndate: " + kDate + "\nGET " + kPath + " HTTP/1.1"),
            kSignature);
}

struct HandshakeRow {
  const char* name;
  unsigned status;  // 101: accepted
  std::string key = kKey;
  std::string signature = kSignature;
  std::chrono::seconds clockOffset{0};  // the gateway's clock against the signed date
  const char* dropped = "";             // a query value left out
  std::string date = kDate;
  std::string hostHeader = kHost;
  std::string path = kPath;
  bool spacesAsPlus = false;  // the date's spaces sent as "+", as form encoding writes them
};

class SpeechGatewayHandshake : public ::testing::TestWithParam<HandshakeRow> {};

TEST_P(SpeechGatewayHandshake, AnswersAsTheGatewayDoes) {
  const HandshakeRow& row = GetParam();
  standins::SpeechService::Options options;
  options.appId = "5d2f27a3";
  options.apiKey = kKey;
  options.apiSecret = kSecret;
  options.path = kPath;
  options.clock = [offset = row.clockOffset] { return kSigned + offset; };
  std::mutex logMutex;
  std::vector<std::string> logLines;
  options.log = [&](const std::string& line) {
    std::lock_guard lock(logMutex);
    logLines.push_back(line);
  };
  std::optional<standins::SpeechService> service(std::in_place, options);
  std::string target = row.path + "?";
  const auto value = [&row](const std::string& v) {
    std::string encoded = Encode(v);
    for (size_t at; row.spacesAsPlus && (at = encoded.find("%20")) != std::string::npos;) encoded.replace(at, 3, "+");
    return encoded;
  };
  if (std::string(row.dropped) != "authorization") target += "authorization=" + value(Authorization(row.key, row.signature)) + "&";
  if (std::string(row.dropped) != "date") target += "date=" + value(row.date) + "&";
  if (std::string(row.dropped) != "host") target += "host=" + value(kHost);
  standins::test::SpeechTestClient client(service->port());
  EXPECT_EQ(client.Handshake(target, row.hostHeader), row.status) << client.body();
  if (row.status != 101) {
    // The refusal says why in the gateway's JSON form, and the service's log says it too.
    EXPECT_NE(client.body().find("\"message\":\""), std::string::npos) << client.body();
  }
  service.reset();
  if (row.status != 101) {
    EXPECT_EQ(logLines.size(), 1u);
  }
  // Neither the secret nor a signature reaches the log.
  for (const auto& line : logLines) {
    EXPECT_EQ(line.find(kSecret), std::string::npos) << line;
    EXPECT_EQ(line.find(row.signature), std::string::npos) << line;
    EXPECT_EQ(line.find(kSignature), std::string::npos) << line;
  }
}

std::string AlteredSignature() {
  std::string s = kSignature;
  s[0] = s[0] == 'A' ? 'B' : 'A';
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SpeechGatewayHandshake,
    ::testing::Values(HandshakeRow{.name = "DocumentedExample", .status = 101},
                      HandshakeRow{.name = "HostHeaderWithPort", .status = 101, .hostHeader = std::string(kHost) + ":443"},
                      HandshakeRow{.name = "ClockAheadBy300s", .status = 101, .clockOffset = 300s},
                      HandshakeRow{.name = "ClockBehindBy300s", .status = 101, .clockOffset = -300s},
                      HandshakeRow{.name = "AlteredSignature", .status = 401, .signature = AlteredSignature()},
                      HandshakeRow{.name = "WrongKey", .status = 401, .key = "keyxxxxxxxx8ee279348519exxxxxxxy"},
                      HandshakeRow{.name = "ClockAheadBy301s", .status = 403, .clockOffset = 301s},
                      HandshakeRow{.name = "ClockBehindBy301s", .status = 403, .clockOffset = -301s},
                      HandshakeRow{.name = "NotAnHttpDate", .status = 403, .date = "2019-07-10T07:35:43Z"},
                      HandshakeRow{.name = "WrongWeekday", .status = 403, .date = "Thu, 10 Jul 2019 07:35:43 GMT"},
                      HandshakeRow{.name = "MissingAuthorization", .status = 401, .dropped = "authorization"},
                      HandshakeRow{.name = "MissingDate", .status = 401, .dropped = "date"},
                      HandshakeRow{.name = "MissingHost", .status = 401, .dropped = "host"},
                      HandshakeRow{.name = "OtherHostHeader", .status = 401, .hostHeader = "tts-api.xfyun.cn"},
                      HandshakeRow{.name = "SpacesAsPlus", .status = 101, .spacesAsPlus = true},
                      HandshakeRow{.name = "UnknownPath", .status = 404, .path = "/v2/tts"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
