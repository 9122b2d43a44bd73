#include "replies/HostCard.h"

void HostCard::SetStandardFlags(ParToNativeData& card) {
  card.needShowDetail = "2";
  card.needShowNorAnswer = "2";
  card.needShowLike = "1";
  card.needShowPlayBtn = "1";
  card.healthLabel = "";
}
