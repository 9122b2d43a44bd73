// Which backend endpoint a reply belongs to; HTTPDistribute routes replies by it.
#pragma once

namespace HttpMessage {

enum class MessageType {
  None = 0,
  GetVoiceConfType = 1,
  GetHealthMgeSchemeStateType = 2,
  GetTodayRecommendType = 3,
  QueryVirtualHuman = 4,
  UpdateVirtualHuman = 5,
  GetPhysicalExamInfo = 6,
  GetHealthManagerType = 7,
};

}  // namespace HttpMessage
