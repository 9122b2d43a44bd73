// The cards of the health services, built from their reply items in chat mode: a task, a health
// plan, today's implementation plan, the exam report, the disease-risk assessment and the tongue
// diagnosis. Each carries the standard flags and is spoken with its content. Stateless; any thread.
#pragma once

#include "replies/HostCard.h"
#include "replies/ImplementSchemeRecData.h"
#include "replies/RecData.h"
#include "replies/TongueDiagnosisRecData.h"

class HealthCards {
 public:
  static HostCard Task(const RecData& record);
  static HostCard HealthScheme(const RecData& record);
  static HostCard ImplementScheme(const ImplementSchemeRecData& record);
  static HostCard PhysicalExam(const RecData& record);
  static HostCard DiseaseRiskAssess(const RecData& record);
  // An "image" card with the item's cover as its picture.
  static HostCard TongueDiagnosis(const TongueDiagnosisRecData& record);

 private:
  // content, questionId and the standard flags; the link and the picture where the card has them.
  template <class Card>
  static HostCard Build(const char* messageType, const RecData& record, bool withLink, bool withPicture);
};
