// The one shape of every message to the conversation server. The consultation record is kept as the
// JSON text its writer gave, so the plain record and each of its variants travel in the same frame
// shape.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/describe.hpp>

#include "conversation/GuideAckDTO.h"
#include "platform/json/RawJson.h"

struct AIData {
  int32_t msgType = 0;
  std::optional<std::string> replyId;
  bool firstGuideFlag = false;
  engine::RawJson aiConsultationRecord;
  int32_t silentCardType = 0;
  std::optional<std::string> virtualHumanName;
  std::optional<std::string> langType;
  int32_t professionalMessageNum = 0;
  std::optional<std::string> aiVersion;
  std::optional<GuideAckDTO> guideAckDTO;
};
BOOST_DESCRIBE_STRUCT(AIData, (), (msgType, replyId, firstGuideFlag, aiConsultationRecord, silentCardType,
                                   virtualHumanName, langType, professionalMessageNum, aiVersion, guideAckDTO))
