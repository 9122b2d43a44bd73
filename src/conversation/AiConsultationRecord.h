// Who sends a conversation message and what: the plain consultation record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/describe.hpp>

struct AiConsultationRecord {
  std::optional<std::string> userId;
  std::optional<std::string> deviceId;
  std::optional<std::string> content;
  std::optional<std::string> questionId;
};
BOOST_DESCRIBE_STRUCT(AiConsultationRecord, (), (userId, deviceId, content, questionId))
