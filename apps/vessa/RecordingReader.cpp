#include "RecordingReader.h"

#include <boost/json.hpp>
#include <cmath>
#include <set>

#include "Recording.h"

namespace runner {
namespace json = boost::json;
namespace {

// One line is far below this; a larger one is a damaged file, not a session.
constexpr size_t kMaxLineBytes = 64u * 1024u * 1024u;
// A session of more than 100 days is a damaged time, and the clocks must be able to hold it.
constexpr double kMaxSeconds = 100.0 * 24 * 3600;
// The wall time is before the year 2286.
constexpr double kMaxUtc = 1e10;

const std::set<std::string, std::less<>> kSources{"conversation", "speech", "backend", "network"};
const std::set<std::string, std::less<>> kSocketEvents{"open", "text", "binary", "error", "close"};
const std::set<std::string, std::less<>> kRequestEvents{"success", "connection_error", "protocol_error"};

bool String(const json::object& o, std::string_view key, std::string& out, bool required, std::string& error) {
  const auto* v = o.if_contains(key);
  if (!v) {
    if (required) error = "no \"" + std::string(key) + "\"";
    return !required;
  }
  if (!v->is_string()) {
    error = "\"" + std::string(key) + "\" is not a string";
    return false;
  }
  out = std::string(v->as_string());
  return true;
}

bool Integer(const json::object& o, std::string_view key, int64_t min, int64_t max, int64_t& out, bool required,
             std::string& error) {
  const auto* v = o.if_contains(key);
  if (!v) {
    if (required) error = "no \"" + std::string(key) + "\"";
    return !required;
  }
  if (v->is_int64()) {
    out = v->as_int64();
  } else if (v->is_uint64() && v->as_uint64() <= static_cast<uint64_t>(INT64_MAX)) {
    out = static_cast<int64_t>(v->as_uint64());
  } else {
    error = "\"" + std::string(key) + "\" is not a whole number";
    return false;
  }
  if (out < min || out > max) {
    error = "\"" + std::string(key) + "\" is out of range";
    return false;
  }
  return true;
}

bool ParseNetwork(const json::object& o, RecordedEvent& e, std::string& error) {
  e.kind = RecordedEvent::Kind::Network;
  int64_t connection = 0, code = 0;
  if (!Integer(o, "conn", 1, INT64_MAX, connection, true, error)) return false;
  e.connection = static_cast<uint64_t>(connection);
  if (!String(o, "type", e.type, true, error) || !String(o, "event", e.event, true, error)) return false;
  if (e.type != "websocket" && e.type != "http") {
    error = "unknown connection type \"" + e.type + "\"";
    return false;
  }
  const auto& events = e.type == "websocket" ? kSocketEvents : kRequestEvents;
  if (!events.contains(e.event)) {
    error = "unknown " + e.type + " event \"" + e.event + "\"";
    return false;
  }
  if (!Integer(o, "code", 0, 65535, code, false, error)) return false;
  e.code = static_cast<int>(code);
  if (!String(o, "detail", e.detail, false, error) || !String(o, "data", e.data, false, error)) return false;
  std::string data64;
  if (!String(o, "data64", data64, false, error)) return false;
  if (o.contains("data64")) {
    if (o.contains("data")) {
      error = "both \"data\" and \"data64\"";
      return false;
    }
    if (!Recording::FromBase64(data64, e.data)) {
      error = "\"data64\" is not base64";
      return false;
    }
  }
  return true;
}

bool ParseInbound(const json::object& o, RecordedEvent& e, std::string& error) {
  e.kind = RecordedEvent::Kind::Inbound;
  int found = 0;
  if (const auto* v = o.if_contains("envelope")) {
    if (!v->is_string()) {
      error = "\"envelope\" is not a string";
      return false;
    }
    e.call = RecordedEvent::Call::Envelope;
    e.envelope = std::string(v->as_string());
    ++found;
  }
  for (const auto& [key, call] : {std::pair{"paused", RecordedEvent::Call::Paused},
                                  std::pair{"reachable", RecordedEvent::Call::Reachable}}) {
    const auto* v = o.if_contains(key);
    if (!v) continue;
    if (!v->is_bool()) {
      error = "\"" + std::string(key) + "\" is not true or false";
      return false;
    }
    e.call = call;
    e.on = v->as_bool();
    ++found;
  }
  if (found != 1) {
    error = "an inbound line needs exactly one of \"envelope\", \"paused\", \"reachable\"";
    return false;
  }
  return true;
}

}  // namespace

bool RecordingReader::ParseLine(const std::string& line, RecordedEvent& e, std::string& error) {
  e = RecordedEvent{};
  boost::system::error_code ec;
  const json::value v = json::parse(line, ec);
  if (ec || !v.is_object()) {
    error = "not a JSON object";
    return false;
  }
  const auto& o = v.as_object();
  const auto* t = o.if_contains("t");
  if (!t || !t->is_number()) {
    error = "no time \"t\"";
    return false;
  }
  e.t = t->to_number<double>();
  if (!std::isfinite(e.t) || e.t < 0 || e.t > kMaxSeconds) {
    error = "the time is not a number of seconds from 0 to 100 days";
    return false;
  }
  std::string kind;
  if (!String(o, "kind", kind, true, error)) return false;
  if (kind == "start") {
    e.kind = RecordedEvent::Kind::Start;
    int64_t version = 0;
    if (!Integer(o, "version", 0, INT64_MAX, version, true, error)) return false;
    if (version != Recording::kVersion) {
      error = "recording version " + std::to_string(version) + " (this program reads version " +
              std::to_string(Recording::kVersion) + ")";
      return false;
    }
    std::string seed;
    if (!String(o, "seed", seed, true, error)) return false;
    size_t used = 0;
    try {
      e.seed = std::stoull(seed, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used == 0 || used != seed.size() || seed.front() == '-') {
      error = "the seed is not a decimal number";
      return false;
    }
    const auto* start = o.if_contains("clock_start_utc");
    const double utc = start && start->is_number() ? start->to_number<double>() : -1;
    if (!std::isfinite(utc) || utc < 0 || utc > kMaxUtc) {
      error = "no \"clock_start_utc\" (seconds since 1970)";
      return false;
    }
    e.clockStartUtc = utc;
    return true;
  }
  if (kind == "frame") {
    e.kind = RecordedEvent::Kind::Frame;
    return true;
  }
  if (kind == "end") {
    e.kind = RecordedEvent::Kind::End;
    return true;
  }
  if (kind == "inbound") return ParseInbound(o, e, error);
  if (kSources.contains(kind)) {
    e.source = kind;
    return ParseNetwork(o, e, error);
  }
  error = "unknown kind \"" + kind + "\"";
  return false;
}

RecordingReader::Result RecordingReader::Read(std::istream& in) {
  Result result;
  std::string line;
  size_t number = 0;
  bool ended = false;
  bool framed = false;
  double last = 0;
  const auto fail = [&result, &number](const std::string& why) {
    result.error = "line " + std::to_string(number) + ": " + why;
    result.events.clear();
    return result;
  };
  while (std::getline(in, line)) {
    ++number;
    if (line.size() > kMaxLineBytes) return fail("longer than a recording's line can be");
    RecordedEvent e;
    std::string error;
    if (!ParseLine(line, e, error)) return fail(error);
    if (number == 1) {
      if (e.kind != RecordedEvent::Kind::Start) return fail("the recording does not begin with its \"start\" line");
      result.start = e;
      continue;
    }
    if (e.kind == RecordedEvent::Kind::Start) return fail("a second \"start\" line");
    if (ended) return fail("a line after the \"end\" line");
    if (e.kind == RecordedEvent::Kind::Frame) framed = true;
    if (e.kind == RecordedEvent::Kind::Network && !framed) return fail("a network event before the first frame");
    if (e.t < last) return fail("the time goes back (" + std::to_string(e.t) + " s after " + std::to_string(last) + " s)");
    last = e.t;
    ended = e.kind == RecordedEvent::Kind::End;
    result.events.push_back(std::move(e));
  }
  if (in.bad()) {
    number = 0;
    result.error = "the recording could not be read";
    return result;
  }
  if (number == 0) {
    result.error = "the recording is empty";
    return result;
  }
  if (!ended) {
    ++number;
    return fail("the recording ends without its \"end\" line (cut short?)");
  }
  result.ok = true;
  return result;
}

}  // namespace runner
