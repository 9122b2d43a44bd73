#include "avatar/VirtualHumanMgr.h"

void VirtualHumanMgr::IsChat(bool value) { isChat = value; }

void VirtualHumanMgr::IsReview(bool value) {
  if (value == isReview) return;
  isReview = value;
  NativeReviewAction.Raise(value);
}
