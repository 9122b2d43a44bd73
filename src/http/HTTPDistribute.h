// Routes each successful backend reply by the endpoint it belongs to, to that endpoint's handler on
// NetWorkMgr (when NetWorkMgr exists). Main thread only.
#pragma once

#include "foundation/Singleton.h"
#include "http/BaseHttpCallBackMessage.h"

namespace HttpMessage {

class HTTPDistribute : public Tool::Util::Singleton<HTTPDistribute> {
 public:
  // A reply of kind None, of an unknown kind, or whose record does not match its kind is ignored.
  void Distribute(const BaseHttpCallBackMessage& reply);

 private:
  friend class Tool::Util::Singleton<HTTPDistribute>;
  HTTPDistribute() = default;
};

}  // namespace HttpMessage
