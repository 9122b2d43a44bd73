// The base of the cards the layer asks the host to insert into its conversation list.
// Flags are "1" (show) and "2" (hide); unset texts are written as null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <boost/describe.hpp>

struct ParToNativeData {
  std::optional<std::string> content;
  std::optional<std::string> title;
  std::optional<std::string> linkUrl;
  std::optional<std::string> picUrl;
  std::optional<std::string> messageId;
  std::optional<std::string> questionId;
  int32_t bottomExtraType = 0;
  std::optional<std::string> needShowDetail;
  std::optional<std::string> needShowNorAnswer;
  std::optional<std::string> needShowLike;
  std::optional<std::string> needShowPlayBtn;
  std::optional<std::string> healthLabel;
};
BOOST_DESCRIBE_STRUCT(ParToNativeData, (), (content, title, linkUrl, picUrl, messageId, questionId, bottomExtraType, needShowDetail, needShowNorAnswer, needShowLike, needShowPlayBtn, healthLabel))
