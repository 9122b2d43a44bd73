// The rules every fault schedule must leave intact, judged from its outcome: every message that
// started playing has ended, one announced conversation connection is open and stays the only one,
// no more connections were made than the faults broke (plus the first), and no log line holds a
// token, the speech secret or a signed authorization.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "FaultOutcome.h"

namespace faults {

namespace detail {
inline std::string Seconds(double t) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", t);
  return text;
}
inline std::string List(const std::vector<int>& ids) {
  std::string out;
  for (int id : ids) out += (out.empty() ? "" : ",") + std::to_string(id);
  return "{" + out + "}";
}
}  // namespace detail

inline std::vector<std::string> Violations(const FaultOutcome& o) {
  using detail::Seconds;
  std::vector<std::string> out;

  // Play statuses: the last word on every message that went to "1" is "2".
  std::map<std::string, const PlayStatus*> last;
  std::map<std::string, double> started;
  for (const auto& p : o.plays) {
    last[p.messageId] = &p;
    if (p.status == "1" && !started.count(p.messageId)) started[p.messageId] = p.time;
  }
  for (const auto& [id, since] : started) {
    if (last[id]->status != "2" && !o.unendedStreams.count(id)) {
      out.push_back("message " + id + " went to play status \"1\" (first at t=" + Seconds(since) + ", last at t=" +
                    Seconds(last[id]->time) + ") and had no \"2\" by t=" + Seconds(o.playCheck));
    }
  }

  // One connection, open and announced, a while after the faults stopped; none after it.
  const ConnectionView& b = o.atBound;
  if (b.open.size() != 1) {
    out.push_back(std::to_string(b.open.size()) + " conversation connections open at t=" + Seconds(b.time) +
                  " (faults stopped at t=" + Seconds(o.stopTime) + "): " + detail::List(b.open));
  } else if (!b.unannounced.empty()) {
    out.push_back("the open conversation connection " + std::to_string(b.open.front()) +
                  " was not announced (CONNECT and \"用户上线\") by t=" + Seconds(b.time));
  }
  const ConnectionView& e = o.atEnd;
  if (e.accepted != b.accepted || e.endings != b.endings) {
    out.push_back("the connections still changed between t=" + Seconds(b.time) + " and t=" + Seconds(e.time) + ": " +
                  std::to_string(e.accepted - b.accepted) + " more made, " + std::to_string(e.endings - b.endings) +
                  " more ended; open at the end: " + detail::List(e.open));
  }

  // No reconnect without a break.
  if (e.accepted > o.broken.size() + 1) {
    std::vector<int> broken(o.broken.begin(), o.broken.end());
    out.push_back("the server saw " + std::to_string(e.accepted) + " connections for " +
                  std::to_string(o.broken.size()) + " breaks (broken: " + detail::List(broken) + ")");
  }

  // Nothing secret in the log.
  size_t leaks = 0;
  for (const auto& line : o.logLines) {
    auto check = [&](const std::string& secret) {
      if (!secret.empty() && line.find(secret) != std::string::npos && ++leaks <= 3) {
        out.push_back("a log line holds a secret (" + secret.substr(0, 12) + "...): " + line.substr(0, 160));
      }
    };
    for (const auto& s : o.secrets) check(s);
    if (line.size() <= FaultOutcome::kSmallLine) {
      for (const auto& s : o.smallLineSecrets) check(s);
    }
  }
  return out;
}

}  // namespace faults
