// Payload of "open_native_page".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <boost/describe.hpp>

struct OpenNativePageData {
  std::optional<std::string> pageName;
  std::optional<std::string> data;
};
BOOST_DESCRIBE_STRUCT(OpenNativePageData, (), (pageName, data))
