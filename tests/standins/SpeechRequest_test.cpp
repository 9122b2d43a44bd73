// The speech stand-in's reading of the request frame: the service's error codes for bad frames
// (each answered with one error frame and a close), over loopback with a URL the layer signs.
#include <gtest/gtest.h>

#include <boost/beast/core/detail/base64.hpp>

#include <chrono>
#include <functional>
#include <string>
#include <variant>

#include "RequestFrame.h"
#include "SpeechService.h"
#include "SpeechTestClient.h"
#include "speech/TTSProtocol.h"

namespace {

using standins::speech::RequestFrame;

constexpr const char* kAppId = "5f3a9c01";
constexpr const char* kKey = "0a1b2c3d4e5f60718293a4b5c6d7e8f9";
constexpr const char* kSecret = "Zm9vYmFyK2Jhei9xdXV4PXNlY3JldDEy";

std::string Base64(const std::string& bytes) {
  std::string out(boost::beast::detail::base64::encoded_size(bytes.size()), '\0');
  out.resize(boost::beast::detail::base64::encode(out.data(), bytes.data(), bytes.size()));
  return out;
}

// The request frame the layer sends, with one member changed by `edit`.
std::string Frame(const std::function<void(boost::json::object&)>& edit = {}) {
  boost::json::object frame{{"common", {{"app_id", kAppId}}},
                            {"business", {{"aue", "raw"}, {"vcn", "x4_panting"}, {"pitch", 50}, {"speed", 50}, {"tte", "UTF8"}}},
                            {"data", {{"status", 2}, {"text", Base64("你好。")}}}};
  if (edit) edit(frame);
  return boost::json::serialize(frame);
}

boost::json::object& At(boost::json::object& frame, const char* key) { return frame[key].as_object(); }

struct Row {
  const char* name;
  std::string frame;
  int code;
  bool binary = false;
};

class SpeechRequestRefusal : public ::testing::TestWithParam<Row> {};

TEST_P(SpeechRequestRefusal, GetsTheServiceErrorCodeAndAClose) {
  const Row& row = GetParam();
  standins::SpeechService::Options options;
  options.appId = kAppId;
  options.apiKey = kKey;
  options.apiSecret = kSecret;
  standins::SpeechService service(options);
  std::string error;
  const auto signing = WebTTS::TTSProtocol::Sign(service.Url(), kKey, kSecret, std::chrono::system_clock::now(), error);
  ASSERT_TRUE(signing) << error;
  standins::test::SpeechTestClient client(service.port());
  const std::string target = signing->url.substr(signing->url.find('/', std::string("ws://").size()));
  ASSERT_EQ(client.Handshake(target), 101u) << client.body();
  client.Send(row.frame, row.binary);
  const boost::json::object answer = client.ReadJson();
  ASSERT_TRUE(answer.contains("code")) << boost::json::serialize(answer);
  EXPECT_EQ(answer.at("code"), row.code);
  EXPECT_FALSE(answer.at("message").as_string().empty());
  EXPECT_TRUE(answer.at("sid").as_string().starts_with("tts"));
  EXPECT_FALSE(answer.contains("data"));
  // Nothing follows but the service's close.
  EXPECT_EQ(client.Read(), std::nullopt);
  EXPECT_EQ(client.closeCode(), 1000);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SpeechRequestRefusal,
    ::testing::Values(
        Row{"NotJson", "{\"common\":", RequestFrame::kBadJson},
        Row{"BinaryFrame", Frame(), RequestFrame::kBadJson, true},
        Row{"UnknownAppId", Frame([](auto& f) { At(f, "common")["app_id"] = "ffffffff"; }), RequestFrame::kBadAppId},
        Row{"MissingAppId", Frame([](auto& f) { At(f, "common").erase("app_id"); }), RequestFrame::kBadAppId},
        Row{"MissingVoice", Frame([](auto& f) { At(f, "business").erase("vcn"); }), RequestFrame::kMissing},
        Row{"MissingText", Frame([](auto& f) { At(f, "data").erase("text"); }), RequestFrame::kMissing},
        Row{"EmptyText", Frame([](auto& f) { At(f, "data")["text"] = ""; }), RequestFrame::kMissing},
        Row{"MissingData", Frame([](auto& f) { f.erase("data"); }), RequestFrame::kMissing},
        Row{"TextNotBase64", Frame([](auto& f) { At(f, "data")["text"] = "5L2g5aW9!"; }), RequestFrame::kBadBase64},
        Row{"TextTooLong", Frame([](auto& f) { At(f, "data")["text"] = Base64(std::string(RequestFrame::kMaxTextBytes, 'a')); }),
            RequestFrame::kTextLength},
        Row{"TextNotUtf8", Frame([](auto& f) { At(f, "data")["text"] = Base64("\xff\xfe"); }), RequestFrame::kBadValue},
        Row{"StatusNotTwo", Frame([](auto& f) { At(f, "data")["status"] = 0; }), RequestFrame::kBadValue},
        Row{"Mp3Audio", Frame([](auto& f) { At(f, "business")["aue"] = "lame"; }), RequestFrame::kBadValue},
        Row{"Gb2312Text", Frame([](auto& f) { At(f, "business")["tte"] = "GB2312"; }), RequestFrame::kBadValue},
        Row{"SpeedAbove100", Frame([](auto& f) { At(f, "business")["speed"] = 101; }), RequestFrame::kBadValue},
        Row{"EightKilohertz", Frame([](auto& f) { At(f, "business")["auf"] = "audio/L16;rate=8000"; }), RequestFrame::kBadValue}),
    [](const auto& info) { return std::string(info.param.name); });

// The text limit is on the bytes before Base64: one byte under it is taken.
TEST(SpeechRequestFrame, TakesTextJustUnderTheLimit) {
  const std::string text(RequestFrame::kMaxTextBytes - 1, 'a');
  const auto parsed = RequestFrame::Parse(Frame([&text](auto& f) { At(f, "data")["text"] = Base64(text); }), kAppId);
  ASSERT_TRUE(std::holds_alternative<RequestFrame::Request>(parsed));
  EXPECT_EQ(std::get<RequestFrame::Request>(parsed).text, text);
}

TEST(SpeechRequestFrame, ReadsTheLayersFrame) {
  const auto parsed = RequestFrame::Parse(WebTTS::TTSProtocol::RequestFrame(kAppId, "x4_panting", "今天天气很好。"), kAppId);
  ASSERT_TRUE(std::holds_alternative<RequestFrame::Request>(parsed));
  const auto& request = std::get<RequestFrame::Request>(parsed);
  EXPECT_EQ(request.text, "今天天气很好。");
  EXPECT_EQ(request.vcn, "x4_panting");
  EXPECT_EQ(request.speed, 50);
  EXPECT_EQ(request.pitch, 50);
}

}  // namespace
