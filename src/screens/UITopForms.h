// The top bar of function buttons. For now only its unread health-manager count exists, which
// guide requests carry.
#pragma once

#include "foundation/ComponentSingleton.h"
#include "platform/ResetList.h"

class UITopForms : public Tool::Util::ComponentSingleton<UITopForms> {
 public:
  inline static engine::Resettable<int> m_HealthManagerUnreadMsg{0};
};
