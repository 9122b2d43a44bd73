// Sample data for every reply item kind the layer knows, so the runner and the tests can show any
// card or screen on request. Each kind's data has every field its record reads, with the JSON type
// the record expects. Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/object.hpp>

namespace standins {

class ItemSamples {
 public:
  // The item type texts, in the order of the reply item table.
  static const std::vector<std::string>& Kinds();
  // The item data for `kind`, or nullopt for a kind it does not know. `uniqueId` makes the ids a
  // sample carries (a stream id, a reminder id) differ between calls.
  static std::optional<boost::json::object> Data(std::string_view kind, std::string_view uniqueId);
};

}  // namespace standins
