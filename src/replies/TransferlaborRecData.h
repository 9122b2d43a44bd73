// A transfer-to-human item: where and how to reach a person.
#pragma once

#include <optional>
#include <string>

#include <boost/describe.hpp>

#include "replies/RecData.h"

struct TransferlaborRecData : RecData {
  std::optional<std::string> address;
  std::optional<std::string> telephone;
};
BOOST_DESCRIBE_STRUCT(TransferlaborRecData, (RecData), (address, telephone))
