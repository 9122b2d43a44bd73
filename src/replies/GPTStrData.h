// One streamed answer in the stream table: its text so far and whether its last chunk has come.
#pragma once

#include <optional>
#include <string>

#include <boost/describe.hpp>

struct GPTStrData {
  std::string gptStr;
  bool isEnd = false;
};
BOOST_DESCRIBE_STRUCT(GPTStrData, (), (gptStr, isEnd))
