// The base record of most reply items: the text to show and speak, the question it answers, and
// the heading, link and picture of a card.
#pragma once

#include <optional>
#include <string>

#include <boost/describe.hpp>

struct RecData {
  std::optional<std::string> content;
  std::optional<std::string> questionId;
  std::optional<std::string> headContent;
  std::optional<std::string> linkUrl;
  std::optional<std::string> coverUrl;
};
BOOST_DESCRIBE_STRUCT(RecData, (), (content, questionId, headContent, linkUrl, coverUrl))
