#include "speech/TTSAnswerFrame.h"

#include <boost/json/basic_parser_impl.hpp>

#include <charconv>
#include <cmath>
#include <functional>
#include <limits>

namespace WebTTS {
namespace {

namespace json = boost::json;

// The members the reader cares about; everything else is skipped.
enum class Slot { None, Code, Data, Status, Audio };

// One captured member value: its JSON type and, for scalars, its content.
struct Captured {
  enum class Type { Null, Bool, Int, Uint, Double, String, Container };
  bool present = false;
  Type type = Type::Null;
  int64_t i = 0;
  uint64_t u = 0;
  double d = 0;
  bool b = false;
  // A string that arrived in one piece inside the parsed text is only viewed; one that came in
  // pieces (escapes) is assembled in `owned`.
  std::string_view view;
  std::string owned;
  bool usesOwned = false;

  void Reset() {
    present = false;
    type = Type::Null;
    view = {};
    owned.clear();
    usesOwned = false;
  }
  std::string_view Text() const { return usesOwned ? std::string_view(owned) : view; }
};

bool Within(std::string_view inner, std::string_view outer) {
  std::less_equal<const char*> le;
  return le(outer.data(), inner.data()) && le(inner.data() + inner.size(), outer.data() + outer.size());
}

// The handler of boost::json::basic_parser: a push parser, so no value tree is built.
struct FrameHandler {
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);

  std::string_view input;
  bool topIsObject = false;
  bool dataPresent = false;
  bool dataIsObject = false;
  Captured code, status, audio;

  int depth = 0;
  // The depth of the members of the "data" object while it is open, else -1.
  int dataDepth = -1;
  Slot pending = Slot::None;
  std::string key;

  void Begin(std::string_view text) {
    input = text;
    topIsObject = false;
    dataPresent = false;
    dataIsObject = false;
    code.Reset();
    status.Reset();
    audio.Reset();
    depth = 0;
    dataDepth = -1;
    pending = Slot::None;
    key.clear();
  }

  Captured* Target() {
    switch (pending) {
      case Slot::Code: return &code;
      case Slot::Status: return &status;
      case Slot::Audio: return &audio;
      default: return nullptr;
    }
  }

  // A later "data" member replaces an earlier one, as it would in a document.
  void StartData(bool isObject) {
    dataPresent = true;
    dataIsObject = isObject;
    status.Reset();
    audio.Reset();
  }

  template <class Fill>
  void Scalar(Captured::Type type, Fill fill) {
    if (pending == Slot::Data) StartData(false);
    if (Captured* c = Target()) {
      c->Reset();
      c->present = true;
      c->type = type;
      fill(*c);
    }
    pending = Slot::None;
  }

  void Container(bool isObject) {
    if (depth == 0) {
      topIsObject = isObject;
    } else if (pending == Slot::Data) {
      StartData(isObject);
      if (isObject) dataDepth = depth + 1;
    } else if (Captured* c = Target()) {
      c->Reset();
      c->present = true;
      c->type = Captured::Type::Container;
    }
    pending = Slot::None;
    ++depth;
  }

  bool on_document_begin(json::error_code&) { return true; }
  bool on_document_end(json::error_code&) { return true; }
  bool on_object_begin(json::error_code&) {
    Container(true);
    return true;
  }
  bool on_object_end(std::size_t, json::error_code&) {
    if (depth == dataDepth) dataDepth = -1;
    --depth;
    return true;
  }
  bool on_array_begin(json::error_code&) {
    Container(false);
    return true;
  }
  bool on_array_end(std::size_t, json::error_code&) {
    --depth;
    return true;
  }

  bool on_key_part(json::string_view s, std::size_t n, json::error_code&) {
    if (n == s.size()) key.clear();
    key.append(s.data(), s.size());
    return true;
  }
  bool on_key(json::string_view s, std::size_t n, json::error_code&) {
    std::string_view name;
    if (n == s.size()) {
      name = std::string_view(s.data(), s.size());
    } else {
      key.append(s.data(), s.size());
      name = key;
    }
    pending = Slot::None;
    if (depth == 1) {
      if (name == "code") pending = Slot::Code;
      else if (name == "data") pending = Slot::Data;
    } else if (depth == dataDepth) {
      if (name == "status") pending = Slot::Status;
      else if (name == "audio") pending = Slot::Audio;
    }
    return true;
  }

  bool on_string_part(json::string_view s, std::size_t n, json::error_code&) {
    if (Captured* c = Target()) {
      if (n == s.size()) {
        c->Reset();
        c->present = true;
        c->type = Captured::Type::String;
        c->usesOwned = true;
      }
      c->owned.append(s.data(), s.size());
    }
    return true;
  }
  bool on_string(json::string_view s, std::size_t n, json::error_code&) {
    const std::string_view piece(s.data(), s.size());
    if (pending == Slot::Data) StartData(false);
    if (Captured* c = Target()) {
      if (n == s.size()) {
        c->Reset();
        c->present = true;
        c->type = Captured::Type::String;
        if (Within(piece, input)) {
          c->view = piece;
        } else {
          c->owned.assign(piece);
          c->usesOwned = true;
        }
      } else {
        c->owned.append(piece);
      }
    }
    pending = Slot::None;
    return true;
  }

  bool on_number_part(json::string_view, json::error_code&) { return true; }
  bool on_int64(int64_t i, json::string_view, json::error_code&) {
    Scalar(Captured::Type::Int, [i](Captured& c) { c.i = i; });
    return true;
  }
  bool on_uint64(uint64_t u, json::string_view, json::error_code&) {
    Scalar(Captured::Type::Uint, [u](Captured& c) { c.u = u; });
    return true;
  }
  bool on_double(double d, json::string_view, json::error_code&) {
    Scalar(Captured::Type::Double, [d](Captured& c) { c.d = d; });
    return true;
  }
  bool on_bool(bool b, json::error_code&) {
    Scalar(Captured::Type::Bool, [b](Captured& c) { c.b = b; });
    return true;
  }
  bool on_null(json::error_code&) {
    Scalar(Captured::Type::Null, [](Captured&) {});
    return true;
  }
  bool on_comment_part(json::string_view, json::error_code&) { return true; }
  bool on_comment(json::string_view, json::error_code&) { return true; }
};

// "code" reads as the text "0": the number zero or the text "0".
bool IsZero(const Captured& c) {
  switch (c.type) {
    case Captured::Type::Int: return c.i == 0;
    case Captured::Type::Uint: return c.u == 0;
    case Captured::Type::Double: return c.d == 0 && !std::signbit(c.d);
    case Captured::Type::String: return c.Text() == "0";
    default: return false;
  }
}

std::string Describe(const Captured& c) {
  constexpr size_t kMaxShown = 40;
  switch (c.type) {
    case Captured::Type::Null: return "null";
    case Captured::Type::Bool: return c.b ? "true" : "false";
    case Captured::Type::Int: return std::to_string(c.i);
    case Captured::Type::Uint: return std::to_string(c.u);
    case Captured::Type::Double: return std::to_string(c.d);
    case Captured::Type::Container: return "(object or array)";
    case Captured::Type::String: {
      const std::string_view text = c.Text();
      std::string shown(text.substr(0, kMaxShown));
      if (text.size() > kMaxShown) shown += "...";
      return "\"" + shown + "\"";
    }
  }
  return {};
}

// "status" as a decimal integer: an integral number, or text holding one.
bool ReadStatus(const Captured& c, int& out) {
  constexpr auto kMin = std::numeric_limits<int>::min();
  constexpr auto kMax = std::numeric_limits<int>::max();
  switch (c.type) {
    case Captured::Type::Int:
      if (c.i < kMin || c.i > kMax) return false;
      out = static_cast<int>(c.i);
      return true;
    case Captured::Type::Uint:
      if (c.u > static_cast<uint64_t>(kMax)) return false;
      out = static_cast<int>(c.u);
      return true;
    case Captured::Type::Double:
      if (!(c.d >= kMin && c.d <= kMax) || c.d != std::trunc(c.d)) return false;
      out = static_cast<int>(c.d);
      return true;
    case Captured::Type::String: {
      const std::string_view text = c.Text();
      const char* end = text.data() + text.size();
      auto [ptr, ec] = std::from_chars(text.data(), end, out);
      return ec == std::errc() && ptr == end && !text.empty();
    }
    default:
      return false;
  }
}

}  // namespace

struct TTSAnswerFrame::Reader {
  json::basic_parser<FrameHandler> parser{json::parse_options{}};
};

TTSAnswerFrame::TTSAnswerFrame() : reader_(std::make_unique<Reader>()) {}
TTSAnswerFrame::~TTSAnswerFrame() = default;

TTSAnswerFrame::Kind TTSAnswerFrame::Parse(std::string_view text) { return Parse(text, AudioDecoder{}); }

TTSAnswerFrame::Kind TTSAnswerFrame::Parse(std::string_view text, const AudioDecoder& decode) {
  error_.clear();
  code_.clear();
  status_ = 0;
  audio_ = {};
  audioMalformed_ = false;
  audioDecoded_ = false;

  auto& parser = reader_->parser;
  FrameHandler& h = parser.handler();
  json::error_code ec;
  if (decode) {
    // The parser reads up to the audio string's first character and waits there; the decoder
    // reads the string's text; the parser goes on from its closing quote, so it sees an empty
    // string. That is sound only if the parser then stands inside the value of "audio" in "data"
    // and the decoder took all of the string: Base64 holds no quote, backslash, control character
    // or byte outside ASCII, so the text it took is exactly the string's content, and valid UTF-8.
    constexpr std::string_view kAudio = "\"audio\":\"";
    const size_t at = text.find(kAudio);
    if (at != std::string_view::npos) {
      const size_t from = at + kAudio.size();
      parser.reset();
      h.Begin(text);
      const size_t used = parser.write_some(true, text.data(), from, ec);
      if (!ec && used == from && h.pending == Slot::Audio) {
        if (const auto length = decode(text.substr(from))) {
          const size_t rest = from + *length;
          const size_t usedRest = parser.write_some(false, text.data() + rest, text.size() - rest, ec);
          if (ec) {
            error_ = ec.message();
            return kind_ = Kind::Invalid;
          }
          if (usedRest != text.size() - rest) {
            error_ = "extra data after the JSON value";
            return kind_ = Kind::Invalid;
          }
          const Captured& a = h.audio;
          const bool ours = a.present && a.type == Captured::Type::String && !a.usesOwned && a.view.empty() &&
                            a.view.data() == text.data() + rest;
          const Kind kind = Finish();
          if (kind == Kind::Audio && ours) {
            audio_ = text.substr(from, *length);
            audioDecoded_ = true;
          }
          return kind;
        }
      }
    }
  }
  parser.reset();
  h.Begin(text);
  ec = {};
  const size_t used = parser.write_some(false, text.data(), text.size(), ec);
  if (ec) {
    error_ = ec.message();
    return kind_ = Kind::Invalid;
  }
  if (used != text.size()) {
    error_ = "extra data after the JSON value";
    return kind_ = Kind::Invalid;
  }
  return Finish();
}

TTSAnswerFrame::Kind TTSAnswerFrame::Finish() {
  const FrameHandler& h = reader_->parser.handler();
  if (!h.topIsObject) {
    error_ = "not a JSON object";
    return kind_ = Kind::Invalid;
  }
  if (!h.code.present) return kind_ = Kind::NoCode;
  if (!IsZero(h.code)) {
    code_ = Describe(h.code);
    return kind_ = Kind::Failed;
  }
  code_ = "0";
  if (!h.dataPresent || !h.dataIsObject || !h.status.present || !h.audio.present) return kind_ = Kind::NoAudio;
  if (!ReadStatus(h.status, status_)) {
    error_ = "\"status\" is not an integer: " + Describe(h.status);
    return kind_ = Kind::BadStatus;
  }
  if (h.audio.type == Captured::Type::String) {
    audio_ = h.audio.Text();
  } else if (h.audio.type != Captured::Type::Null) {
    audioMalformed_ = true;
  }
  return kind_ = Kind::Audio;
}

}  // namespace WebTTS
