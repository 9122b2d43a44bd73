// The rename: a JSON body with the new name.
#pragma once

#include <string>

#include "http/BaseHttpMessage.h"
#include "http/VirtualHumanNameData.h"

namespace HttpMessage {

class UpdateVirtualHumanMessage : public BaseHttpMessage {
 public:
  explicit UpdateVirtualHumanMessage(std::string name);

  VirtualHumanNameData body;

  // {"virtualHumanName":<name>}
  std::string ToBodyString() const override;
};

}  // namespace HttpMessage
