// The protocol side of TTSCore without a network: URL signing, the request frame, answer frames,
// PCM decoding and the voice configuration.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "http/NetWorkMgr.h"
#include "platform/crypto/Base64.h"
#include "platform/crypto/PercentEncoding.h"
#include "speech/TTSAnswerFrame.h"
#include "speech/TTSCore.h"
#include "speech/TTSProtocol.h"
#include "support/LogCapture.h"
#include "support/LoopbackSpeechService.h"
#include "support/TestEngine.h"

namespace {

using WebTTS::TTSAnswerFrame;
using WebTTS::TTSCore;
using Kind = TTSAnswerFrame::Kind;

// A TTSCore alone in a scene whose wall clock starts at `start`.
struct CoreOnly {
  // The scene is built with `start` as its wall clock before the core exists, and one frame runs
  // so that the component has been through a frame before a test touches it. Tests that check a
  // date pass a fixed time; the others take the current time, because nothing they compare depends
  // on it.
  explicit CoreOnly(std::chrono::system_clock::time_point start = std::chrono::system_clock::now()) : t(start) {
    core = t.engine().CreateNode("TTSCore")->AddComponent<TTSCore>();
    t.Frame();
  }
  // Declared before `core` and therefore initialised first: the constructor body needs the engine
  // to create the node.
  test::TestEngine t;
  // A plain pointer to the component on the scene's node. This struct never deletes it, and the
  // tests use it only while `t` is alive.
  TTSCore* core;
};

// Gives the decoded value of the first "name=" in the URL. The search is not tied to "?" or "&",
// so it relies on `name` not being the tail of an earlier key; an "=" inside a percent-encoded
// value is written %3D and cannot match by accident. An absent name gives "<missing>", which
// equals no expected value and so fails the comparison with a readable message.
std::string QueryValue(const std::string& url, const std::string& name) {
  const size_t start = url.find(name + "=");
  if (start == std::string::npos) return "<missing>";
  const size_t from = start + name.size() + 1;
  const size_t end = url.find('&', from);
  // The last parameter has no "&" behind it; `end` is then npos, and as a count that takes the
  // rest of the string. Otherwise the count is end - from: in "a=xy&b=z" the value of "a" starts
  // at 2, the "&" is at 4, and two characters are taken.
  return test::LoopbackSpeechService::DecodeQueryValue(url.substr(from, end == std::string::npos ? end : end - from));
}

// A text that does not decode gives a marker instead of an empty string, so that a failure cannot
// be mistaken for an encoded empty text.
std::string DecodeBase64(const std::string& text) {
  std::vector<uint8_t> bytes;
  if (!engine::Base64::Decode(text, bytes)) return "<not Base64>";
  return std::string(bytes.begin(), bytes.end());
}

// ---- signing ----

TEST(TTSSigning, MatchesTheServicesDocumentedExample) {
  // Wed, 10 Jul 2019 07:35:43 GMT
  CoreOnly scene(std::chrono::system_clock::time_point(std::chrono::seconds{1562744143}));
  TTSCore& core = *scene.core;
  core.APISecret = "secretxxxxxxxx2df7900c09xxxxxxxx";
  core.APIKey = "keyxxxxxxxx8ee279348519exxxxxxxx";
  // GetUrl returns the URL and also leaves its intermediate texts in fields of the core. The
  // checks below read those fields in the order in which they build on each other: text to sign,
  // signature, authorization text, its Base64 form.
  const std::string url = core.GetUrl("wss://iat-api.xfyun.cn/v2/iat");

  // Three parts joined by "\n" with no line break at the end; one byte more or less would give
  // another signature. Host and path are taken from the address passed in, the date from the
  // scene's clock.
  EXPECT_EQ(core.signature_origin,
            "host: iat-api.xfyun.cn\ndate: Wed, 10 Jul 2019 07:35:43 GMT\nGET /v2/iat HTTP/1.1");
  // The 32 bytes of an HMAC-SHA256 make 44 Base64 characters, the last of them one "=".
  EXPECT_EQ(core.signature, "Hp3Ty4ZkSBmL8jKyOLpQiv9Sr5nvmeYEH7WsL/ZO2Jg=");
  EXPECT_EQ(core.signature_sha, core.signature);
  EXPECT_EQ(core.authorization_origin,
            "api_key=\"keyxxxxxxxx8ee279348519exxxxxxxx\", algorithm=\"hmac-sha256\", "
            "headers=\"host date request-line\", signature=\"Hp3Ty4ZkSBmL8jKyOLpQiv9Sr5nvmeYEH7WsL/ZO2Jg=\"");
  // Decoding has to give back the whole authorization text, which already holds the Base64
  // signature: the signature is encoded twice on its way into the URL.
  EXPECT_EQ(DecodeBase64(core.authorization), core.authorization_origin);

  // Every query value is percent-encoded, so spaces, commas and the Base64 "+", "/" and "=" arrive
  // as they were.
  EXPECT_EQ(url, "wss://iat-api.xfyun.cn/v2/iat?authorization=" + engine::PercentEncoding::Encode(core.authorization) +
                     "&date=Wed%2C%2010%20Jul%202019%2007%3A35%3A43%20GMT&host=iat-api.xfyun.cn");
  // The search starts at the "?" because the address before it rightly contains "/". "=" is not in
  // the set, since it also separates names from values.
  EXPECT_EQ(url.find_first_of(" ,+/", url.find('?')), std::string::npos);
  EXPECT_EQ(QueryValue(url, "authorization"), core.authorization);
}

// The clock starts at a fixed second, so both dates can be written out: two seconds after 07:35:43
// is 07:35:45.
TEST(TTSSigning, EachConnectionSignsWithItsOwnTime) {
  CoreOnly scene(std::chrono::system_clock::time_point(std::chrono::seconds{1562744143}));
  TTSCore& core = *scene.core;
  core.APISecret = "secret";
  core.APIKey = "key";
  const std::string first = core.GetUrl("wss://tts-api.xfyun.cn/v2/tts");
  // Kept as a copy, because the second GetUrl overwrites the field.
  const std::string firstSignature = core.signature;
  scene.t.Advance(2);
  const std::string second = core.GetUrl("wss://tts-api.xfyun.cn/v2/tts");
  EXPECT_EQ(QueryValue(first, "date"), "Wed, 10 Jul 2019 07:35:43 GMT");
  EXPECT_EQ(QueryValue(second, "date"), "Wed, 10 Jul 2019 07:35:45 GMT");
  // Key, secret and address are the same for both calls, so the difference comes from the date
  // inside the signed text.
  EXPECT_NE(core.signature, firstSignature);
}

TEST(TTSSigning, AnUnusableAddressGivesNoUrl) {
  CoreOnly scene;
  // Has to exist before the calls, since it is there to catch what they log.
  test::LogCapture log;
  EXPECT_EQ(scene.core->GetUrl(""), "");
  EXPECT_EQ(scene.core->GetUrl("tts-api.xfyun.cn/v2/tts"), "");
  EXPECT_TRUE(log.Contains("speech service address is not usable"));
}

// Checks the helpers apart from GetUrl. HmacSHA256 takes the message first and the key second and
// returns Base64, not raw bytes. The expected digest has a zero byte at its eighteenth place, so
// its length of 32 is given explicitly; a string_view made from the bare literal would end after
// 17 bytes.
TEST(TTSSigning, EncodingSteps) {
  EXPECT_EQ(TTSCore::ToBase64String(""), "");
  // Two characters of three UTF-8 bytes each are six bytes, which make eight Base64 characters
  // without padding.
  EXPECT_EQ(TTSCore::ToBase64String("你好"), "5L2g5aW9");
  // RFC 4231 test case 2.
  EXPECT_EQ(TTSCore::HmacSHA256("what do ya want for nothing?", "Jefe"),
            engine::Base64::Encode(std::string_view("\x5b\xdc\xc1\x46\xbf\x60\x75\x4e\x6a\x04\x24\x26\x08\x95\x75\xc7"
                                                    "\x5a\x00\x3f\x08\x9d\x27\x39\x83\x9d\xec\x58\xb9\x64\xec\x38\x43",
                                                    32)));
}

// ---- request frame ----

TEST(TTSRequestFrame, HoldsTheKeysInOrderAndTheTextInBase64) {
  CoreOnly scene;
  TTSCore& core = *scene.core;
  core.APPID = "5f3a9c01";
  core.vcn = "x4_yezi";
  // Compared as text, so the order of the keys and the absence of spaces count as well as the
  // values. Pitch, speed, "aue" and "tte" are not set here and show what the core supplies by
  // itself.
  EXPECT_EQ(core.CreateJsonData("你好，世界"),
            R"({"common":{"app_id":"5f3a9c01"},"business":{"aue":"raw","vcn":"x4_yezi","pitch":50,"speed":50,)"
            R"("tte":"UTF8"},"data":{"status":2,"text":")" +
                engine::Base64::Encode(std::string_view("你好，世界")) + R"("}})");
  // Settings that need escaping still give valid JSON.
  core.APPID = "a\"b";
  // parse throws on invalid JSON, which fails the test. A quote pasted into the frame without a
  // backslash would end the app_id string early.
  const auto parsed = boost::json::parse(core.CreateJsonData("x"));
  EXPECT_EQ(parsed.at("common").at("app_id").as_string(), "a\"b");
}

// The voice configuration rows below count on this value wherever a record brings no voice of its
// own.
TEST(TTSRequestFrame, DefaultVoice) {
  CoreOnly scene;
  EXPECT_EQ(scene.core->vcn, "x4_panting");
}

// ---- PCM ----

struct PcmRow {
  // Also becomes the last part of the test's name through the generator at the end of the suite,
  // so it must be unique there and consist of letters and digits.
  const char* name;
  std::vector<uint8_t> bytes;
  std::vector<float> samples;
};
// Found by GoogleTest through the argument's type; failures then show the row's name instead of a
// dump of its contents.
void PrintTo(const PcmRow& row, std::ostream* os) { *os << row.name; }

class PcmDecoding : public ::testing::TestWithParam<PcmRow> {};

// Exact comparison of floats is sound here: a 16-bit integer fits a float without loss, and
// dividing by 32768, a power of two, does not round.
TEST_P(PcmDecoding, LittleEndianSixteenBitToFloat) {
  EXPECT_EQ(TTSCore::bytesToFloat(GetParam().bytes), GetParam().samples);
}

// Two bytes make one sample, low byte first: 34 12 is 0x1234 = 4660, giving 4660/32768. 00 80 is
// 0x8000 = -32768 and gives exactly -1, while the largest value, FF 7F = 32767, stays just below
// 1. A single byte at the end has no partner and makes no sample.
INSTANTIATE_TEST_SUITE_P(
    Edges, PcmDecoding,
    ::testing::Values(PcmRow{"Empty", {}, {}}, PcmRow{"OneByteIsNoSample", {0x7F}, {}},
                      PcmRow{"OddLastByteIgnored", {0x01, 0x00, 0x02}, {1.0f / 32768}},
                      PcmRow{"MostNegative", {0x00, 0x80}, {-1.0f}},
                      PcmRow{"MostPositive", {0xFF, 0x7F}, {32767.0f / 32768}},
                      PcmRow{"MinusOne", {0xFF, 0xFF}, {-1.0f / 32768}},
                      PcmRow{"LowByteFirst", {0x00, 0x01, 0x34, 0x12}, {256.0f / 32768, 4660.0f / 32768}}),
    [](const auto& info) { return std::string(info.param.name); });

// The 0.5 already in `out` must stay in front. 00 80 then gives -1, and 00 40 = 0x4000 = 16384
// gives 0.5.
TEST(PcmAppend, AddsAfterWhatIsCollected) {
  std::vector<float> out{0.5f};
  const std::vector<uint8_t> bytes{0x00, 0x80, 0x00, 0x40};
  TTSCore::AppendSamples(bytes, out);
  EXPECT_EQ(out, (std::vector<float>{0.5f, -1.0f, 0.5f}));
}

// Base64 audio straight to samples, a chunk at a time: the result is that of decoding the whole
// text and converting it, and a text that is not Base64 anywhere leaves the samples as they were.
struct AudioTextRow {
  const char* name;
  std::string text;
  // Whether the whole text is Base64; it is the result expected of AppendAudio.
  bool valid;
};
void PrintTo(const AudioTextRow& row, std::ostream* os) { *os << row.name; }

// Encodes `bytes` pseudo-random bytes from a generator with a fixed seed, so every run sees the
// same text. The unsigned arithmetic wraps at 32 bits, and the top byte of each state is used
// because the low bits of such a generator repeat quickly.
std::string RandomBase64(size_t bytes) {
  std::vector<uint8_t> pcm(bytes);
  uint32_t seed = 11;
  for (auto& b : pcm) b = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 24);
  return engine::Base64::Encode(pcm);
}

class AudioText : public ::testing::TestWithParam<AudioTextRow> {};

// The reference result takes the long way, decoding the whole text and then converting it. For a
// bad text the expectation stays at the one sample that was there before, so samples from good
// chunks ahead of the fault must be gone again.
TEST_P(AudioText, DecodesStraightIntoSamples) {
  const AudioTextRow& row = GetParam();
  std::vector<float> out{0.5f};
  ASSERT_EQ(WebTTS::TTSProtocol::AppendAudio(row.text, out), row.valid);
  std::vector<float> expected{0.5f};
  if (row.valid) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(engine::Base64::Decode(row.text, bytes));
    TTSCore::AppendSamples(bytes, expected);
  }
  EXPECT_EQ(out, expected);
}

// 3072 bytes encode to 4096 characters, and the sizes are chosen around that. 3070 bytes leave a
// remainder of one, so their "==" falls exactly on characters 4095 and 4096, and the text that
// follows makes it invalid. 9217 bytes are odd and give 4608 samples, the last byte being ignored.
// "ABC" makes the length no multiple of four. "\xc3\xa9" and "AA" are separate literals because
// the hex escape would otherwise swallow the letters.
INSTANTIATE_TEST_SUITE_P(
    Texts, AudioText,
    ::testing::Values(AudioTextRow{"Empty", "", true}, AudioTextRow{"OneChunkOddBytes", RandomBase64(1001), true},
                      AudioTextRow{"ExactlyOneChunk", RandomBase64(3072), true},
                      AudioTextRow{"ManyChunksPaddedAtTheEnd", RandomBase64(3 * 3072 + 2), true},
                      AudioTextRow{"ManyChunksOddBytes", RandomBase64(3 * 3072 + 1), true},
                      AudioTextRow{"PaddingThatEndsAChunk", RandomBase64(3070) + RandomBase64(30), false},
                      AudioTextRow{"PaddingInsideAGroup", RandomBase64(3072) + "AB=A" + RandomBase64(30), false},
                      AudioTextRow{"BadCharacterInTheLastChunk", RandomBase64(6144) + "AB*D", false},
                      AudioTextRow{"BadLength", RandomBase64(6144) + "ABC", false},
                      AudioTextRow{"NotAscii", RandomBase64(3072) + "\xc3\xa9" "AA", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Decoding whole groups up to whatever ends a Base64 text inside a larger one.
struct GroupsRow {
  const char* name;
  std::string text;
  // Size of the output buffer in bytes, which limits how many groups may be decoded.
  size_t room;
  // Characters expected to be consumed. It counts whole groups of four, so a caller can go on
  // reading at that place.
  size_t chars;
  std::vector<uint8_t> bytes;
};
void PrintTo(const GroupsRow& row, std::ostream* os) { *os << row.name; }

class DecodeGroups : public ::testing::TestWithParam<GroupsRow> {};

TEST_P(DecodeGroups, StopsBeforeTheFirstGroupThatIsNotFourAlphabetCharacters) {
  const GroupsRow& row = GetParam();
  // Filled with a marker byte, so that a write too far behind the decoded bytes shows up in the
  // loop at the end.
  std::vector<uint8_t> out(row.room, 0xEE);
  const auto run = engine::Base64::DecodeGroups(row.text, out);
  EXPECT_EQ(run.chars, row.chars);
  // An ASSERT because the slice below is built from this count and must stay inside `out`.
  ASSERT_EQ(run.bytes, row.bytes.size());
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + static_cast<long>(run.bytes)), row.bytes);
  // Nothing is written past the decoded bytes but the one right after them.
  for (size_t i = run.bytes + 1; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << i;
}

// "AQIDBAUG" is the bytes 1 to 6. A group with padding, a quote or a backslash is left untouched
// as a whole: "AQIDBA==" gives three bytes and stops at character 4, although the second group
// holds one more byte. With room for 7 bytes, two groups use 6 and a third would need 9, so
// decoding stops after 8 characters.
INSTANTIATE_TEST_SUITE_P(
    Runs, DecodeGroups,
    ::testing::Values(GroupsRow{"Empty", "", 9, 0, {}}, GroupsRow{"OneGroup", "AQID", 9, 4, {1, 2, 3}},
                      GroupsRow{"StopsAtAQuote", "AQIDBAUG\"}", 9, 8, {1, 2, 3, 4, 5, 6}},
                      GroupsRow{"StopsBeforePadding", "AQIDBA==", 9, 4, {1, 2, 3}},
                      GroupsRow{"StopsBeforeAShortGroup", "AQIDBAU", 9, 4, {1, 2, 3}},
                      GroupsRow{"StopsBeforeABackslash", "AQIDBA\\/", 9, 4, {1, 2, 3}},
                      GroupsRow{"NotAtAll", "*QID", 9, 0, {}},
                      GroupsRow{"NoMoreThanTheRoom", "AQIDBAUGBwgJ", 7, 8, {1, 2, 3, 4, 5, 6}},
                      GroupsRow{"RoomForExactlyAllGroups", "AQIDBAUG", 6, 8, {1, 2, 3, 4, 5, 6}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- answer frames ----

struct FrameRow {
  const char* name;
  std::string frame;
  Kind kind;
  int status = 0;
  // The audio text after JSON escapes are resolved but still in Base64, so "ab\/cd\/" is expected
  // as "ab/cd/".
  std::string audio;
  // True when "audio" is there but is not a string. Such a frame still counts as Audio, with an
  // empty text, so its status can be acted on.
  bool malformed = false;
};
void PrintTo(const FrameRow& row, std::ostream* os) { *os << row.name; }

// Lets a table row leave out status, audio and the malformed flag, which the tests look at only
// for the Audio kind.
FrameRow Read(const char* name, std::string frame, Kind kind, int status = 0, std::string audio = {},
              bool malformed = false) {
  return FrameRow{name, std::move(frame), kind, status, std::move(audio), malformed};
}

class AnswerFrames : public ::testing::TestWithParam<FrameRow> {};

TEST_P(AnswerFrames, AreReadWithoutADocument) {
  const FrameRow& row = GetParam();
  TTSAnswerFrame reader;
  ASSERT_EQ(reader.Parse(row.frame), row.kind) << reader.error();
  // For the other kinds the row holds just defaults for status and audio, so there is nothing to
  // compare.
  if (row.kind != Kind::Audio) return;
  EXPECT_EQ(reader.status(), row.status);
  EXPECT_EQ(reader.audio(), row.audio);
  EXPECT_EQ(reader.audioMalformed(), row.malformed);
}

// The same frames with the audio decoded while the frame is read: the reading is the same, and the
// samples are those of the audio text decoded on its own.
TEST_P(AnswerFrames, ReadTheSameWithTheAudioDecodedOnTheWay) {
  const FrameRow& row = GetParam();
  WebTTS::TTSProtocol protocol;
  // One sample from before the frame, to show that new ones are appended and that a rejected frame
  // leaves it alone.
  std::vector<float> samples{0.25f};
  bool audioOk = false;
  const TTSAnswerFrame& read = protocol.ReadAudio(row.frame, samples, audioOk);
  ASSERT_EQ(read.kind(), row.kind) << read.error();
  std::vector<float> expected{0.25f};
  // The expectation in one step: AppendAudio both judges the text and adds its samples to
  // `expected`. The order of the operands matters, because a frame of another kind must not add
  // any. Empty audio counts as good without decoding. "ab/cd/" has six characters and is no
  // Base64, so its frame is still read as Audio, but audioOk is false and the samples stay as they
  // were.
  const bool valid = row.kind == Kind::Audio && (row.audio.empty() || WebTTS::TTSProtocol::AppendAudio(row.audio, expected));
  EXPECT_EQ(audioOk, valid);
  EXPECT_EQ(samples, expected);
  if (row.kind != Kind::Audio) return;
  EXPECT_EQ(read.status(), row.status);
  // The text must still be available although it has been decoded already.
  EXPECT_EQ(read.audio(), row.audio);
  EXPECT_EQ(read.audioMalformed(), row.malformed);
}

// The rows fix the order of judgement. Broken JSON or UTF-8 anywhere gives Invalid, even behind
// good audio. Then comes the code: absent is NoCode, while null, "10105" and -0.0 are Failed. Then
// data: without both status and audio it is NoAudio. A status may be 2, 2.0 or "2"; 1.5, null or
// 99999999999, too large for 32 bits, is BadStatus. A repeated key replaces the earlier value
// whole, so a second "data" without audio leaves none of the first, and samples decoded from it
// must be taken back.
INSTANTIATE_TEST_SUITE_P(
    Table, AnswerFrames,
    ::testing::Values(
        Read("Intermediate", R"({"code":0,"message":"success","data":{"audio":"AAAA","status":1}})", Kind::Audio,
                 1, "AAAA"),
        Read("Final", R"({"data":{"status":2,"audio":"AQI="},"code":0})", Kind::Audio, 2, "AQI="),
        Read("NullAudioEnds", R"({"code":0,"data":{"status":2,"audio":null}})", Kind::Audio, 2, ""),
        Read("StatusAsText", R"({"code":"0","data":{"status":"2","audio":""}})", Kind::Audio, 2, ""),
        Read("StatusAsWholeDouble", R"({"code":0.0,"data":{"status":2.0,"audio":""}})", Kind::Audio, 2, ""),
        Read("EscapedSlashes", R"({"code":0,"data":{"status":1,"audio":"ab\/cd\/"}})", Kind::Audio, 1, "ab/cd/"),
        Read("EscapeFirst", R"({"code":0,"data":{"status":1,"audio":"\u0041BCD"}})", Kind::Audio, 1, "ABCD"),
        Read("LastDuplicateWins", R"({"code":0,"data":{"status":1,"audio":"AAAA","audio":"BBBB"}})", Kind::Audio,
                 1, "BBBB"),
        Read("LaterDataReplaces", R"({"code":0,"data":{"status":1,"audio":"AAAA"},"data":{"status":2}})",
                 Kind::NoAudio),
        Read("NestedKeysAreNotData", R"({"code":0,"x":{"data":{"status":1,"audio":"AAAA"}}})", Kind::NoAudio),
        Read("DeeperStatusIgnored", R"({"code":0,"data":{"more":{"status":1},"audio":"AAAA"}})", Kind::NoAudio),
        Read("AudioNotText", R"({"code":0,"data":{"status":2,"audio":[1,2]}})", Kind::Audio, 2, "", true),
        Read("NoCode", R"({"data":{"status":2,"audio":"AAAA"}})", Kind::NoCode),
        Read("ErrorCode", R"({"code":10105,"message":"illegal access","sid":"x"})", Kind::Failed),
        Read("ErrorCodeText", R"({"code":"10105"})", Kind::Failed),
        Read("NegativeZeroIsNotZero", R"({"code":-0.0})", Kind::Failed),
        Read("CodeNull", R"({"code":null,"data":{"status":2,"audio":""}})", Kind::Failed),
        Read("NoData", R"({"code":0,"message":"success"})", Kind::NoAudio),
        Read("DataNotObject", R"({"code":0,"data":"status"})", Kind::NoAudio),
        Read("NoAudio", R"({"code":0,"data":{"status":2}})", Kind::NoAudio),
        Read("StatusFraction", R"({"code":0,"data":{"status":1.5,"audio":""}})", Kind::BadStatus),
        Read("StatusWord", R"({"code":0,"data":{"status":"two","audio":""}})", Kind::BadStatus),
        Read("StatusHuge", R"({"code":0,"data":{"status":99999999999,"audio":""}})", Kind::BadStatus),
        Read("StatusNull", R"({"code":0,"data":{"status":null,"audio":""}})", Kind::BadStatus),
        Read("NotJson", R"({"code":0,"data":{"status":2,)", Kind::Invalid),
        Read("TrailingWhitespace", "{\"code\":0} \n", Kind::NoAudio),
        Read("TrailingGarbage", R"({"code":0} x)", Kind::Invalid),
        Read("Array", R"([{"code":0}])", Kind::Invalid), Read("Empty", "", Kind::Invalid),
        Read("InvalidUtf8", "{\"code\":0,\"message\":\"\xff\",\"data\":{\"status\":1,\"audio\":\"\"}}",
             Kind::Invalid),
        Read("InvalidUtf8InAKey", "{\"code\":0,\"\xc3\":1}", Kind::Invalid),
        Read("TruncatedUtf8", "{\"code\":\"\xe4\xbd\"}", Kind::Invalid),
        Read("SurrogateInUtf8", "{\"code\":0,\"message\":\"\xed\xa0\x80\"}", Kind::Invalid),
        Read("OverlongUtf8", "{\"code\":0,\"sid\":\"\xc0\xaf\"}", Kind::Invalid),
        Read("Utf8SplitByAnEscape", "{\"code\":0,\"message\":\"\\n\xe4\xbd\xa0\\n\",\"data\":{\"status\":1,\"audio\":\"\"}}",
             Kind::Audio, 1, ""),
        // Frames whose audio the reader hands to the decoder on the way, and frames that look so.
        Read("PaddedAudio", R"({"code":0,"data":{"audio":"AQI=","status":2}})", Kind::Audio, 2, "AQI="),
        Read("TwoPaddingCharacters", R"({"code":0,"data":{"audio":"AQIDBA==","status":1}})", Kind::Audio, 1,
             "AQIDBA=="),
        Read("EmptyAudioFirst", R"({"code":0,"data":{"audio":"","status":1}})", Kind::Audio, 1, ""),
        Read("DecodedAudioReplacedLater", R"({"code":0,"data":{"audio":"AAAA","status":1,"audio":"AQI="}})",
             Kind::Audio, 1, "AQI="),
        Read("DecodedDataReplacedLater", R"({"code":0,"data":{"audio":"AAAA","status":1},"data":{"status":2}})",
             Kind::NoAudio),
        Read("ErrorCodeAfterTheAudio", R"({"data":{"audio":"AAAA","status":1},"code":10105})", Kind::Failed),
        Read("AudioKeyAtTheTop", R"({"code":0,"audio":"AAAA","data":{"status":1,"audio":"AQI="}})", Kind::Audio,
             1, "AQI="),
        Read("AudioKeyInsideAString", R"({"code":0,"message":"x\"audio\":\"AAAA","data":{"status":1,"audio":"AQI="}})",
             Kind::Audio, 1, "AQI="),
        Read("KeyEndingInAudio", R"({"code":0,"data":{"x\"audio":"AAAA","status":1,"audio":"AQI="}})", Kind::Audio,
             1, "AQI="),
        Read("EscapedSlashAfterDecodedText", R"({"code":0,"data":{"audio":"AAAAab\/c","status":1}})", Kind::Audio,
             1, "AAAAab/c"),
        Read("PaddingThenMore", R"({"code":0,"data":{"audio":"AQ==AAAA","status":1}})", Kind::Audio, 1, "AQ==AAAA"),
        Read("NoClosingQuote", R"({"code":0,"data":{"audio":"AAAA)", Kind::Invalid),
        Read("BrokenAfterTheAudio", R"({"code":0,"data":{"audio":"AAAA","status":1)", Kind::Invalid),
        Read("GarbageAfterTheAudio", R"({"code":0,"data":{"audio":"AAAA","status":1}} x)", Kind::Invalid),
        Read("InvalidUtf8InTheAudio", "{\"code\":0,\"data\":{\"status\":1,\"audio\":\"\xff\"}}", Kind::Invalid),
        Read("InvalidUtf8AfterDecodedAudio",
             "{\"code\":0,\"data\":{\"audio\":\"AAAA\",\"status\":1},\"message\":\"\xff\"}", Kind::Invalid)),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AnswerFrameReader, IsReusedWithoutLeftovers) {
  // One reader for all the frames below, because state kept from an earlier Parse is what this
  // test looks for.
  TTSAnswerFrame reader;
  // Escaped slashes mean that the audio cannot be used as it stands in the frame. The next frame
  // has no escapes and must not show this unescaped text.
  ASSERT_EQ(reader.Parse(R"({"code":0,"data":{"status":1,"audio":"ab\/cd\/"}})"), Kind::Audio);
  ASSERT_EQ(reader.Parse(R"({"code":0,"data":{"status":2,"audio":"QUJD"}})"), Kind::Audio);
  EXPECT_EQ(reader.audio(), "QUJD");
  EXPECT_EQ(reader.Parse(R"({"code":0,"data":{"status":2}})"), Kind::NoAudio);
  EXPECT_EQ(reader.Parse(R"({"code":10105})"), Kind::Failed);
  // The code is kept as text, though the frame has it as a number.
  EXPECT_EQ(reader.code(), "10105");
}

// The frames reach the samples through the core's handler: an error or a broken frame changes
// nothing, a bad chunk is dropped but its end flag still ends the request.
TEST(AnswerFrameHandler, CollectsAudioAndEndsOnTheFinalFrame) {
  CoreOnly scene;
  test::LogCapture log;
  TTSCore& core = *scene.core;
  // Collects one sample: 0x8000, low byte first, is -1.
  core.HandleAnswerFrame(R"({"code":0,"data":{"status":1,"audio":"AIA="}})");  // 00 80
  core.HandleAnswerFrame(R"({"code":10105,"data":{"status":1,"audio":"AIA="}})");
  core.HandleAnswerFrame(R"({"code":0,"data":{"status":1,"audio":"not base64!"}})");
  // The four bytes are a whole group by length and valid UTF-8, so the frame itself is readable
  // and the fault lies in the Base64 alone.
  core.HandleAnswerFrame("{\"code\":0,\"data\":{\"status\":1,\"audio\":\"\xc3\xa9" "AA\"}}");
  core.HandleAnswerFrame(R"({"code":0,"data":{"status":"x","audio":"AIA="}})");
  core.HandleAnswerFrame("garbage");
  core.HandleAnswerFrame(R"({"code":0,"data":{"status":1,"audio":"/38="}})");  // ff 7f
  // Two of the seven frames were good, the first and the last. The five between them neither added
  // a sample nor removed the first one.
  EXPECT_EQ(core.m_clipData, (std::vector<float>{-1.0f, 32767.0f / 32768}));
  // The service's failure line starts with its own words (after the level); the code follows.
  EXPECT_TRUE(std::any_of(log.lines().begin(), log.lines().end(),
                          [](const std::string& line) { return line.starts_with("[error] 语音合成失败 code: 10105"); }));
  EXPECT_TRUE(log.Contains("not valid Base64"));
  EXPECT_TRUE(log.Contains("not an integer"));
  EXPECT_TRUE(log.Contains("not a JSON object"));
  // Status 2 ends the request even with null audio, and the collecting buffer is empty afterwards,
  // ready for the next request.
  core.HandleAnswerFrame(R"({"code":0,"data":{"status":2,"audio":null}})");
  EXPECT_TRUE(core.m_clipData.empty());
}

// ---- voice configuration ----

struct VoiceConfRow {
  const char* name;
  // nullopt stands for an event raised without any record, which is different from a record whose
  // fields are unset.
  std::optional<HttpMessage::VoiceConfData> data;
  // The settings expected after the event, in another order than the fields of VoiceConfData.
  std::string appId, apiKey, apiSecret, vcn;
};
void PrintTo(const VoiceConfRow& row, std::ostream* os) { *os << row.name; }

class VoiceConfiguration : public ::testing::TestWithParam<VoiceConfRow> {};

TEST_P(VoiceConfiguration, ReplacesOnlyWhatItCarries) {
  const VoiceConfRow& row = GetParam();
  CoreOnly scene;
  TTSCore& core = *scene.core;
  core.APPID = "app0";
  core.APIKey = "key0";
  core.APISecret = "secret0";
  // Shows that the true below comes from this event.
  ASSERT_FALSE(core.isGetVoiceConf);
  // The core is not called directly: it has to be listening to this event already, without the
  // test having subscribed it.
  HttpMessage::NetWorkMgr::GetVoiceConfAction.Raise(row.data);
  EXPECT_TRUE(core.isGetVoiceConf);
  EXPECT_EQ(core.APPID, row.appId);
  EXPECT_EQ(core.APIKey, row.apiKey);
  EXPECT_EQ(core.APISecret, row.apiSecret);
  EXPECT_EQ(core.vcn, row.vcn);
}

// A VoiceConfData is written as voice, app id, secret, key. An empty string and an unset field
// both keep the old setting: with an empty key and voice, app1 and secret1 are taken over while
// key0 and the default voice stay. Even an event without a record marks the configuration as
// received.
INSTANTIATE_TEST_SUITE_P(
    Records, VoiceConfiguration,
    ::testing::Values(
        VoiceConfRow{"Full", HttpMessage::VoiceConfData{"x4_yezi", "app1", "secret1", "key1"}, "app1", "key1",
                     "secret1", "x4_yezi"},
        VoiceConfRow{"EmptyKeyKeepsTheOldOne", HttpMessage::VoiceConfData{"", "app1", "secret1", ""}, "app1", "key0",
                     "secret1", "x4_panting"},
        VoiceConfRow{"NullsKeepEverything", HttpMessage::VoiceConfData{}, "app0", "key0", "secret0", "x4_panting"},
        VoiceConfRow{"AbsentRecordStillCounts", std::nullopt, "app0", "key0", "secret0", "x4_panting"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VoiceConfigurationSecret, NewSecretNeverReachesTheLog) {
  CoreOnly scene;
  test::LogCapture log;
  HttpMessage::NetWorkMgr::GetVoiceConfAction.Raise(HttpMessage::VoiceConfData{"", "", "brand-new-secret", ""});
  // Writes the secret on purpose, from a place that has nothing to do with speech. The check can
  // hold only if the log itself removes a secret once the configuration has brought it.
  engine::Log::Info("leak? brand-new-secret");
  EXPECT_FALSE(log.Contains("brand-new-secret"));
}

}  // namespace
