// A consultation record asking for a typed answer: 1 detailed, 2 normal, 3 Chinese medicine, 0 plain follow-up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "conversation/AiConsultationRecord.h"

struct AiRecordqaTypeAnswer : AiConsultationRecord {
  int32_t qaType = 0;
};
BOOST_DESCRIBE_STRUCT(AiRecordqaTypeAnswer, (AiConsultationRecord), (qaType))
