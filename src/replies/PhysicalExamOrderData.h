// An exam-booking item: the booking and how many bookings the user has.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/describe.hpp>

#include "replies/RecData.h"

struct PhysicalExamOrderData : RecData {
  std::optional<std::string> reservationId;
  int32_t reservationNum = 0;
};
BOOST_DESCRIBE_STRUCT(PhysicalExamOrderData, (RecData), (reservationId, reservationNum))
