// One fault schedule: a sequence of host, conversation-server and speech-service events drawn from a
// seed. The same seed gives the same schedule on every machine (the generator uses its own
// generator of numbers, not the standard library's distributions). The schedule only describes
// what happens; FaultDriver makes it happen and FaultInvariants judges the outcome.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace faults {

// splitmix64: small, fast and the same everywhere.
class Draw {
 public:
  // The seed is mixed first: neighbouring seeds must not walk the same sequence one step apart.
  explicit Draw(uint64_t seed) : state_(Mix(seed ^ 0x632BE59BD9B4E019ull)) {}
  uint64_t Next() { return Mix(state_ += 0x9E3779B97F4A7C15ull); }
  // lo ... hi, both included.
  int Int(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo + 1)); }
  double Real(double lo, double hi) { return lo + (hi - lo) * static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  bool Chance(double p) { return Real(0, 1) < p; }
  template <class T>
  const T& Pick(const std::vector<T>& from) { return from[Next() % from.size()]; }

 private:
  static uint64_t Mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  uint64_t state_;
};

enum class EventKind {
  Question,        // host: "send_msg_from_app_new"
  Answer,          // server: "LLM文本" chunks of a stream (its start, or later chunks)
  WholeText,       // server: a "文本" item
  HeartbeatsOff,   // server: heartbeats go unanswered from now on
  HeartbeatsOn,
  ServerClose,     // server: close frame with a code
  ServerAbort,     // server: the socket is dropped without a close frame
  Garbage,         // server: a frame that is not a usable reply
  BigFrame,        // server: a frame of about 1 MB
  SpeechRefuse,    // speech: the next handshakes are refused
  SpeechFail,      // speech: the next requests get an error answer
  SpeechHold,      // speech: answers wait from now on
  SpeechRelease,
  PlayText,        // host: "send_play_text" (a replay, or a stop of the message playing)
  Background,      // host: the app goes to the background; frames go on
  Return,          // host: the app comes back
  Suspend,         // host: background without frames, then a return whose first frame jumps the clock
  ReachOff,        // host: "action_send_network_reachable" "0"
  ReachOn,         // host: "action_send_network_reachable" "1"
  Wait,            // nothing but time
};

struct Chunk {
  std::string content;
  bool isStart = false;
  bool isEnd = false;
};

struct FaultEvent {
  EventKind kind = EventKind::Wait;
  // Clock seconds run after the event, in frames of at most kFrameStep.
  double gap = 0;
  // Applied right after the previous frame, before the I/O it started has settled.
  bool hasty = false;
  // Applied in the frame that starts the next conversation connection (within 12 s of clock).
  bool atReconnect = false;
  std::string id;          // question, stream or message id
  std::string questionId;  // the question an answer belongs to
  std::string text;
  std::vector<Chunk> chunks;
  bool oneFrame = false;   // chunks as items of one reply instead of one reply each
  int count = 0;           // refusals, failures
  unsigned code = 0;       // close code, HTTP status or speech error code
  int variant = 0;         // which garbage or big frame
  bool binary = false;
  double jump = 0;         // Suspend: the clock jump of the first frame after the return
  EventKind during = EventKind::Wait;  // Suspend: what the server does meanwhile

  std::string Describe() const;
};

struct FaultSchedule {
  uint64_t seed = 0;
  std::string token;
  // The host's socket address carries the token in its query, as some deployments do.
  bool tokenInAddress = false;
  std::vector<FaultEvent> events;
  // Chunks of streams still open when the faults stop; the server sends them once it is reached
  // again, as a server finishes what it started.
  std::vector<FaultEvent> finish;

  static FaultSchedule Generate(uint64_t seed);
};

inline constexpr double kFrameStep = 0.25;

// ---- generation ----

namespace detail {

inline const std::vector<std::string>& Phrases() {
  static const std::vector<std::string> phrases{
      "你好，", "今天天气很好。", "要多喝水！", "还有什么问题？", "建议：", "注意休息", "早睡早起", "适量运动",
      "ok, fine.", "饮食清淡", "每天走一万步，", "别熬夜。", "心情要好", "好的！"};
  return phrases;
}

// A piece of speech over the service's 1,000-character limit, with no mark to cut it.
inline std::string LongText(Draw& draw) {
  std::string out;
  const int n = draw.Int(1001, 1300);
  for (int i = 0; i < n; ++i) out += "健";
  return out;
}

inline double Gap(Draw& draw) {
  if (draw.Chance(0.25)) return 0;
  return static_cast<int>(draw.Real(0.1, 3.0) * 20) / 20.0;
}

struct Stream {
  std::string id;
  std::string questionId;
  std::vector<Chunk> left;
  std::string text;  // all of it, for replays
};

}  // namespace detail

inline FaultSchedule FaultSchedule::Generate(uint64_t seed) {
  using detail::Stream;
  Draw draw(seed);
  FaultSchedule s;
  s.seed = seed;
  s.token = "tk" + std::to_string(draw.Next() % 1000000007ull) + "x" + std::to_string(seed);
  s.tokenInAddress = draw.Chance(0.25);

  std::vector<std::string> questions;
  std::vector<Stream> open;
  std::vector<Stream> done;
  int nextQuestion = 0, nextStream = 0, nextMessage = 0;
  bool heartbeatsOff = false, held = false, background = false, reachOff = false;

  auto newStream = [&](FaultEvent& e) {
    Stream st;
    st.id = "s" + std::to_string(++nextStream);
    st.questionId = questions.empty() || draw.Chance(0.2) ? "" : questions.back();
    const int n = draw.Int(1, 6);
    const int longAt = draw.Chance(0.15) ? (draw.Chance(0.6) ? 0 : draw.Int(0, n - 1)) : -1;
    for (int i = 0; i < n; ++i) {
      Chunk c;
      if (i == longAt) {
        c.content = detail::LongText(draw);
        if (draw.Chance(0.5)) c.content += "。";
      } else {
        c.content = draw.Pick(detail::Phrases());
      }
      c.isStart = i == 0;
      c.isEnd = i == n - 1;
      st.text += c.content;
      st.left.push_back(std::move(c));
    }
    e.id = st.id;
    e.questionId = st.questionId;
    open.push_back(std::move(st));
    return open.size() - 1;
  };
  // Moves the first `count` chunks of a stream into the event.
  auto take = [&](size_t index, FaultEvent& e, size_t count) {
    Stream& st = open[index];
    count = std::min(count, st.left.size());
    e.chunks.assign(st.left.begin(), st.left.begin() + static_cast<long>(count));
    st.left.erase(st.left.begin(), st.left.begin() + static_cast<long>(count));
    e.oneFrame = e.chunks.size() > 1 && draw.Chance(0.3);
    if (st.left.empty()) {
      done.push_back(std::move(st));
      open.erase(open.begin() + static_cast<long>(index));
    }
  };

  const int n = draw.Int(12, 28);
  while (static_cast<int>(s.events.size()) < n) {
    FaultEvent e;
    e.gap = detail::Gap(draw);
    e.hasty = draw.Chance(0.2);
    const int roll = draw.Int(0, 99);
    if (heartbeatsOff && draw.Chance(0.25)) {
      e.kind = EventKind::HeartbeatsOn;
      heartbeatsOff = false;
    } else if (held && draw.Chance(0.3)) {
      e.kind = EventKind::SpeechRelease;
      held = false;
    } else if (background && draw.Chance(0.4)) {
      e.kind = EventKind::Return;
      e.atReconnect = draw.Chance(0.3);
      background = false;
    } else if (reachOff && draw.Chance(0.35)) {
      e.kind = EventKind::ReachOn;
      e.atReconnect = draw.Chance(0.4);
      reachOff = false;
    } else if (roll < 12) {
      e.kind = EventKind::Question;
      e.id = "q" + std::to_string(++nextQuestion);
      e.text = draw.Pick(detail::Phrases());
      questions.push_back(e.id);
    } else if (roll < 24) {
      e.kind = EventKind::Answer;
      const size_t index = newStream(e);
      take(index, e, static_cast<size_t>(draw.Int(1, 6)));
    } else if (roll < 36) {
      e.kind = EventKind::Answer;
      if (open.empty()) {
        const size_t index = newStream(e);
        take(index, e, static_cast<size_t>(draw.Int(1, 6)));
      } else {
        const size_t index = draw.Next() % open.size();
        e.id = open[index].id;
        e.questionId = open[index].questionId;
        take(index, e, static_cast<size_t>(draw.Int(1, 4)));
      }
    } else if (roll < 40) {
      e.kind = EventKind::WholeText;
      e.questionId = questions.empty() ? "" : questions.back();
      e.text = draw.Chance(0.15) ? detail::LongText(draw) : draw.Pick(detail::Phrases());
    } else if (roll < 45) {
      e.kind = heartbeatsOff ? EventKind::HeartbeatsOn : EventKind::HeartbeatsOff;
      heartbeatsOff = !heartbeatsOff;
    } else if (roll < 50) {
      e.kind = EventKind::ServerClose;
      e.code = draw.Pick(std::vector<unsigned>{1000, 1001, 1011});
    } else if (roll < 55) {
      e.kind = EventKind::ServerAbort;
    } else if (roll < 60) {
      e.kind = EventKind::Garbage;
      e.variant = draw.Int(0, 9);
      e.binary = e.variant == 9;
    } else if (roll < 62) {
      e.kind = EventKind::BigFrame;
      e.variant = draw.Int(0, 2);
      e.binary = e.variant == 1;
    } else if (roll < 66) {
      e.kind = EventKind::SpeechRefuse;
      e.count = draw.Int(1, 3);
      e.code = draw.Pick(std::vector<unsigned>{401, 403, 503});
    } else if (roll < 70) {
      e.kind = EventKind::SpeechFail;
      e.count = draw.Int(1, 3);
      e.code = draw.Pick(std::vector<unsigned>{10160, 11200});
    } else if (roll < 74) {
      e.kind = held ? EventKind::SpeechRelease : EventKind::SpeechHold;
      held = !held;
    } else if (roll < 80) {
      e.kind = EventKind::PlayText;
      if (!done.empty() && draw.Chance(0.6)) {
        const Stream& st = draw.Pick(done);
        e.id = st.id;
        e.text = st.text;
      } else {
        e.id = "m" + std::to_string(++nextMessage);
        // One draw per statement: the order in which operands are evaluated is the compiler's.
        e.text = draw.Chance(0.2) ? detail::LongText(draw) + "，" : draw.Pick(detail::Phrases());
        e.text += draw.Pick(detail::Phrases());
      }
    } else if (roll < 83) {
      // A replay of a stream that is still arriving.
      e.kind = EventKind::PlayText;
      if (!open.empty()) {
        const Stream& st = draw.Pick(open);
        e.id = st.id;
        e.text = st.text;
      } else {
        e.id = "m" + std::to_string(++nextMessage);
        e.text = draw.Pick(detail::Phrases());
      }
    } else if (roll < 86) {
      if (background) continue;
      e.kind = EventKind::Background;
      background = true;
    } else if (roll < 89) {
      if (background) continue;
      e.kind = EventKind::Suspend;
      e.jump = static_cast<int>(draw.Real(3, 40) * 10) / 10.0;
      e.during = draw.Pick(std::vector<EventKind>{EventKind::Wait, EventKind::Wait, EventKind::ServerClose,
                                                  EventKind::ServerAbort, EventKind::Garbage, EventKind::HeartbeatsOff});
      if (e.during == EventKind::HeartbeatsOff) heartbeatsOff = true;
    } else if (roll < 92) {
      e.kind = reachOff ? EventKind::ReachOn : EventKind::ReachOff;
      e.atReconnect = reachOff && draw.Chance(0.4);
      reachOff = !reachOff;
    } else {
      e.kind = EventKind::Wait;
      e.gap = static_cast<int>(draw.Real(0.5, 8) * 4) / 4.0;
    }
    s.events.push_back(std::move(e));
  }
  for (size_t i = open.size(); i-- > 0;) {
    FaultEvent e;
    e.kind = EventKind::Answer;
    e.id = open[i].id;
    e.questionId = open[i].questionId;
    take(i, e, open[i].left.size());
    s.finish.push_back(std::move(e));
  }
  return s;
}

inline const char* KindName(EventKind kind) {
  switch (kind) {
    case EventKind::Question: return "question";
    case EventKind::Answer: return "answer";
    case EventKind::WholeText: return "whole-text";
    case EventKind::HeartbeatsOff: return "heartbeats-unanswered";
    case EventKind::HeartbeatsOn: return "heartbeats-answered";
    case EventKind::ServerClose: return "server-close";
    case EventKind::ServerAbort: return "server-abort";
    case EventKind::Garbage: return "garbage-frame";
    case EventKind::BigFrame: return "1MB-frame";
    case EventKind::SpeechRefuse: return "speech-refuse-handshakes";
    case EventKind::SpeechFail: return "speech-error-answers";
    case EventKind::SpeechHold: return "speech-hold-answers";
    case EventKind::SpeechRelease: return "speech-release-answers";
    case EventKind::PlayText: return "send_play_text";
    case EventKind::Background: return "background";
    case EventKind::Return: return "return";
    case EventKind::Suspend: return "suspend";
    case EventKind::ReachOff: return "reachable-0";
    case EventKind::ReachOn: return "reachable-1";
    case EventKind::Wait: return "wait";
  }
  return "?";
}

namespace detail {
inline std::string Duration(double t) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", t);
  return text;
}
// A text as the trace shows it: long ones by their length.
inline std::string Short(const std::string& text) {
  if (text.size() <= 40) return "\"" + text + "\"";
  return "<" + std::to_string(text.size()) + " bytes>";
}
}  // namespace detail

inline std::string FaultEvent::Describe() const {
  std::string out = KindName(kind);
  if (!id.empty()) out += " " + id;
  if (!questionId.empty()) out += " (for " + questionId + ")";
  if (!text.empty()) out += " " + detail::Short(text);
  for (const auto& c : chunks) {
    out += " [" + detail::Short(c.content) + (c.isStart ? " start" : "") + (c.isEnd ? " end" : "") + "]";
  }
  if (oneFrame) out += " in one reply";
  if (count) out += " x" + std::to_string(count);
  if (code) out += " code " + std::to_string(code);
  if (kind == EventKind::Garbage || kind == EventKind::BigFrame) out += " variant " + std::to_string(variant);
  if (kind == EventKind::Suspend) out += std::string(" during: ") + KindName(during) + ", jump " + detail::Duration(jump);
  if (atReconnect) out += " at the next reconnect";
  if (hasty) out += " (hasty)";
  if (gap > 0) out += ", then " + detail::Duration(gap);
  return out;
}

}  // namespace faults
