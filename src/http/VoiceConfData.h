// The speech-service settings the backend hands out: voice name and account values. A reply
// record (JSON member names equal the field names); a missing or null field stays empty.
#pragma once

#include <optional>
#include <string>

#include <boost/describe.hpp>

namespace HttpMessage {

struct VoiceConfData {
  std::optional<std::string> vcn;
  std::optional<std::string> APPID;
  std::optional<std::string> APISecret;
  std::optional<std::string> APIKey;
};
BOOST_DESCRIBE_STRUCT(VoiceConfData, (), (vcn, APPID, APISecret, APIKey))

}  // namespace HttpMessage
