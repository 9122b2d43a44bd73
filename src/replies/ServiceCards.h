// The cards that offer the user a next step in the conversation: a menu of questions to pick
// from, and the hand-over to a person. Standard flags; spoken. Stateless; any thread.
#pragma once

#include "replies/HostCard.h"
#include "replies/MenuMessageRecData.h"
#include "replies/TransferlaborRecData.h"

class ServiceCards {
 public:
  // A "question" card: one entry per menu entry, in order (none when the menu has no entries);
  // it speaks the menu's title.
  static HostCard Menu(const MenuMessageRecData& record);
  // A "transferlabor" card. A user with a health manager (isrighttolabor) gets the item's content;
  // any other user gets its heading and, as the extra, the address and the telephone on two lines.
  static HostCard Transferlabor(const TransferlaborRecData& record, bool isrighttolabor);
};
