// The host's start-up data ("native_send_init_data").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <boost/describe.hpp>

struct WebSocketData {
  std::optional<std::string> userId;
  std::optional<std::string> baseUrl;
  std::optional<std::string> wsUrl;
  std::optional<std::string> userToken;
  std::optional<std::string> deviceId;
  int32_t devicePerformance = 0;
  std::optional<std::string> conversionId;
  std::optional<std::string> conversionName;
  std::optional<std::string> buildType;
  bool isReview = false;
};
BOOST_DESCRIBE_STRUCT(WebSocketData, (), (userId, baseUrl, wsUrl, userToken, deviceId, devicePerformance, conversionId, conversionName, buildType, isReview))
