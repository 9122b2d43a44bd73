// The top bar of function buttons. For now only the state other parts read exists: the unread
// health-manager count, which guide requests carry, and the pending health-plan status check.
#pragma once

#include "foundation/ComponentSingleton.h"
#include "platform/ResetList.h"
#include "screens/InAuditClickType.h"

class UITopForms : public Tool::Util::ComponentSingleton<UITopForms> {
 public:
  inline static engine::Resettable<int> m_HealthManagerUnreadMsg{0};
  // Which request waits for the health-plan status; at most one status check is in flight.
  inline static engine::Resettable<InAuditClickType> m_InAuditClickType{InAuditClickType::None};
};
