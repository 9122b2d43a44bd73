// The session recording's lines: what the writer puts down the reader gets back, and a damaged
// recording is refused whole with one error naming its line, never half replayed.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Recording.h"
#include "RecordingReader.h"
#include "support/RowName.h"

namespace {

using runner::RecordedEvent;
using runner::Recording;
using runner::RecordingReader;
using Kind = RecordedEvent::Kind;

RecordedEvent Start(uint64_t seed) {
  RecordedEvent e;
  e.kind = Kind::Start;
  e.seed = seed;
  e.clockStartUtc = 1798115842.662914;
  return e;
}

RecordedEvent At(double t, Kind kind) {
  RecordedEvent e;
  e.t = t;
  e.kind = kind;
  return e;
}

RecordedEvent Net(double t, std::string source, uint64_t connection, std::string type, std::string event,
                  std::string data = {}, int code = 0, std::string detail = {}) {
  RecordedEvent e = At(t, Kind::Network);
  e.source = std::move(source);
  e.connection = connection;
  e.type = std::move(type);
  e.event = std::move(event);
  e.data = std::move(data);
  e.code = code;
  e.detail = std::move(detail);
  return e;
}

RecordedEvent Inbound(double t, RecordedEvent::Call call, std::string envelope, bool on = false) {
  RecordedEvent e = At(t, Kind::Inbound);
  e.call = call;
  e.envelope = std::move(envelope);
  e.on = on;
  return e;
}

// A short session of every kind of line.
std::vector<RecordedEvent> Session() {
  return {
      Start(18446744073709551557ull),  // a seed no double holds exactly
      Inbound(0, RecordedEvent::Call::Envelope, R"({"action":"send_mute_status","data":"2"})"),
      At(0.016667, Kind::Frame),
      Net(0.016667, "conversation", 1, "websocket", "open"),
      Net(0.016667, "conversation", 1, "websocket", "text", "{\"msgType\":6,\"content\":\"您好。\"}"),
      Net(0.016667, "speech", 2, "websocket", "binary", std::string("\x00\xff\x10\n\"", 5)),
      Net(0.016667, "backend", 3, "http", "protocol_error", "not \xC3(utf-8", 500, "HTTP/1.1 500 Internal Server Error"),
      Inbound(0.016667, RecordedEvent::Call::Paused, {}, true),
      At(0.033334, Kind::Frame),
      Net(0.033334, "network", 4, "websocket", "close", {}, 1000, "bye"),
      Inbound(0.033334, RecordedEvent::Call::Reachable, {}, false),
      At(0.05, Kind::End),
  };
}

std::string Text(const std::vector<RecordedEvent>& events) {
  std::string text;
  for (const auto& e : events) text += Recording::Line(e) + "\n";
  return text;
}

RecordingReader::Result Read(const std::string& text) {
  std::istringstream in(text);
  return RecordingReader::Read(in);
}

TEST(RecordingReader, ReadsBackEveryLineTheWriterWrote) {
  const auto session = Session();
  const auto result = Read(Text(session));
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.start.seed, session[0].seed);
  EXPECT_DOUBLE_EQ(result.start.clockStartUtc, session[0].clockStartUtc);
  ASSERT_EQ(result.events.size(), session.size() - 1);
  for (size_t i = 1; i < session.size(); ++i) {
    const auto& want = session[i];
    const auto& got = result.events[i - 1];
    SCOPED_TRACE("line " + std::to_string(i + 1));
    EXPECT_EQ(got.kind, want.kind);
    EXPECT_DOUBLE_EQ(got.t, want.t);
    EXPECT_EQ(got.call, want.call);
    EXPECT_EQ(got.envelope, want.envelope);
    EXPECT_EQ(got.on, want.on);
    EXPECT_EQ(got.source, want.source);
    EXPECT_EQ(got.connection, want.connection);
    EXPECT_EQ(got.type, want.type);
    EXPECT_EQ(got.event, want.event);
    EXPECT_EQ(got.data, want.data);  // binary and non-UTF-8 bodies included
    EXPECT_EQ(got.code, want.code);
    EXPECT_EQ(got.detail, want.detail);
  }
}

TEST(RecordingReader, BinaryAndNonUtf8DataGoDownAsBase64AndTextAsItIs) {
  const auto session = Session();
  EXPECT_NE(Recording::Line(session[4]).find("\"data\":\"{\\\"msgType\\\":6"), std::string::npos);
  EXPECT_NE(Recording::Line(session[5]).find("\"data64\":\"AP8QCiI=\""), std::string::npos);
  EXPECT_NE(Recording::Line(session[6]).find("\"data64\":"), std::string::npos);
}

struct DamagedRow {
  std::string name;
  std::string text;
  std::string error;  // what the error says, its line included
};

class DamagedRecording : public ::testing::TestWithParam<DamagedRow> {};

TEST_P(DamagedRecording, IsRefusedWithItsLine) {
  const auto result = Read(GetParam().text);
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.error.find(GetParam().error), std::string::npos) << result.error;
  EXPECT_TRUE(result.events.empty());
}

const std::string kStart = Recording::Line(Start(7)) + "\n";
const std::string kEnd = R"({"t":9,"kind":"end"})" "\n";

INSTANTIATE_TEST_SUITE_P(
    Lines, DamagedRecording,
    ::testing::Values(
        DamagedRow{"bad line", kStart + "{\"t\":1,\"kind\":\"frame\"\n" + kEnd, "line 2: not a JSON object"},
        DamagedRow{"not an object", kStart + "[1,2]\n" + kEnd, "line 2: not a JSON object"},
        DamagedRow{"unknown kind", kStart + R"({"t":1,"kind":"weather"})" "\n" + kEnd, "line 2: unknown kind \"weather\""},
        DamagedRow{"time goes back",
                   kStart + R"({"t":2,"kind":"frame"})" "\n" R"({"t":1.5,"kind":"frame"})" "\n" + kEnd,
                   "line 3: the time goes back"},
        DamagedRow{"truncated", kStart + R"({"t":1,"kind":"frame"})" "\n", "line 3: the recording ends without its \"end\" line"},
        DamagedRow{"cut in a line", kStart + R"({"t":1,"kind":"frame"})" "\n" R"({"t":1,"kind":"conv)",
                   "line 3: not a JSON object"},
        DamagedRow{"empty", "", "the recording is empty"},
        DamagedRow{"no start", R"({"t":0,"kind":"frame"})" "\n" + kEnd, "line 1: the recording does not begin"},
        DamagedRow{"second start", kStart + kStart + kEnd, "line 2: a second \"start\" line"},
        DamagedRow{"after the end", kStart + kEnd + R"({"t":9,"kind":"frame"})" "\n", "line 3: a line after the \"end\""},
        DamagedRow{"other version", R"({"t":0,"kind":"start","version":2,"seed":"1","clock_start_utc":0})" "\n" + kEnd,
                   "line 1: recording version 2"},
        DamagedRow{"seed not decimal", R"({"t":0,"kind":"start","version":1,"seed":"0x1f","clock_start_utc":0})" "\n" + kEnd,
                   "line 1: the seed is not a decimal number"},
        DamagedRow{"no time", kStart + R"({"kind":"frame"})" "\n" + kEnd, "line 2: no time"},
        DamagedRow{"negative time", kStart + R"({"t":-1,"kind":"frame"})" "\n" + kEnd, "line 2: the time is not"},
        DamagedRow{"time past any session", kStart + R"({"t":1e300,"kind":"frame"})" "\n" + kEnd, "line 2: the time is not"},
        DamagedRow{"wall time past 2286", R"({"t":0,"kind":"start","version":1,"seed":"1","clock_start_utc":1e12})" "\n" + kEnd,
                   "line 1: no \"clock_start_utc\""},
        DamagedRow{"network before a frame",
                   kStart + R"({"t":0,"kind":"backend","conn":1,"type":"http","event":"success"})" "\n" + kEnd,
                   "line 2: a network event before the first frame"},
        DamagedRow{"unknown event",
                   kStart + R"({"t":1,"kind":"frame"})" "\n" R"({"t":1,"kind":"speech","conn":1,"type":"websocket","event":"success"})" "\n" + kEnd,
                   "line 3: unknown websocket event \"success\""},
        DamagedRow{"connection zero",
                   kStart + R"({"t":1,"kind":"frame"})" "\n" R"({"t":1,"kind":"speech","conn":0,"type":"websocket","event":"open"})" "\n" + kEnd,
                   "line 3: \"conn\" is out of range"},
        DamagedRow{"bad base64",
                   kStart + R"({"t":1,"kind":"frame"})" "\n" R"({"t":1,"kind":"speech","conn":1,"type":"websocket","event":"binary","data64":"A*=="})" "\n" + kEnd,
                   "line 3: \"data64\" is not base64"},
        DamagedRow{"two inbound calls", kStart + R"({"t":0,"kind":"inbound","envelope":"{}","paused":true})" "\n" + kEnd,
                   "line 2: an inbound line needs exactly one of"},
        DamagedRow{"paused not a flag", kStart + R"({"t":0,"kind":"inbound","paused":1})" "\n" + kEnd,
                   "line 2: \"paused\" is not true or false"}),
    test::RowName());

// Damage at random (bytes changed, lines dropped, swapped or cut) never crashes the reader, and
// what it accepts keeps the promises a replay relies on.
TEST(RecordingReader, RandomDamageIsRefusedOrReadWhole) {
  const std::string good = Text(Session());
  std::mt19937 random(12345);
  size_t refused = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text = good;
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int k = 0; k < edits; ++k) {
      const size_t at = random() % text.size();
      switch (random() % 4) {
        case 0: text[at] = static_cast<char>(random() % 256); break;
        case 1: text.erase(at, 1 + random() % 40); break;
        case 2: text.insert(at, 1, "\n{}\",:[]0-9e"[random() % 12]); break;
        case 3: text.resize(at); break;
      }
      if (text.empty()) text = "\n";
    }
    const auto result = Read(text);
    if (!result.ok) {
      ++refused;
      EXPECT_FALSE(result.error.empty());
      continue;
    }
    ASSERT_FALSE(result.events.empty());
    EXPECT_EQ(result.events.back().kind, Kind::End);
    bool framed = false;
    for (size_t i = 0; i < result.events.size(); ++i) {
      const auto& e = result.events[i];
      if (i > 0) {
        EXPECT_GE(e.t, result.events[i - 1].t);
      }
      framed |= e.kind == Kind::Frame;
      if (e.kind == Kind::Network) {
        EXPECT_TRUE(framed);
      }
      EXPECT_NE(e.kind, Kind::Start);
    }
  }
  EXPECT_GT(refused, 0u);
}

}  // namespace
