// The envelope of every host message in both directions; a record payload travels as its JSON text in `data`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <boost/describe.hpp>

struct NativeMessage {
  std::optional<std::string> action;
  std::optional<std::string> data;
};
BOOST_DESCRIBE_STRUCT(NativeMessage, (), (action, data))
