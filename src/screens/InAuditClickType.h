// Which button or card is waiting for the health-plan status check; None when no check is pending.
#pragma once

enum class InAuditClickType { None = 0, TodayPunchBtn = 2, ImplementSchemeBtn = 3, ImplementSchemeCard = 4 };
