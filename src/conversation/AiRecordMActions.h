// A consultation record carrying status actions (user status messages).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "conversation/AiConsultationRecord.h"
#include "conversation/MAction.h"

struct AiRecordMActions : AiConsultationRecord {
  std::optional<std::vector<MAction>> actions;
};
BOOST_DESCRIBE_STRUCT(AiRecordMActions, (AiConsultationRecord), (actions))
