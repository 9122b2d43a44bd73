#include "replies/HealthCards.h"

#include "bridge/DiseaseRiskAssessNativeData.h"
#include "bridge/HealthSchemeData.h"
#include "bridge/ImplementSchemeNativeData.h"
#include "bridge/MediaNativeData.h"
#include "bridge/ProjectData.h"
#include "bridge/ReportEnterNativeData.h"
#include "bridge/TaskNativeData.h"

template <class Card>
HostCard HealthCards::Build(const char* messageType, const RecData& record, bool withLink, bool withPicture) {
  Card card;
  card.content = record.content;
  if (withLink) card.linkUrl = record.linkUrl;
  if (withPicture) card.picUrl = record.coverUrl;
  card.questionId = record.questionId;
  HostCard::SetStandardFlags(card);
  return HostCard::Of(messageType, card, record.content);
}

HostCard HealthCards::Task(const RecData& record) {
  return Build<TaskNativeData>(ProjectData::native_task, record, false, false);
}

HostCard HealthCards::HealthScheme(const RecData& record) {
  return Build<HealthSchemeData>(ProjectData::native_healthScheme, record, true, false);
}

HostCard HealthCards::ImplementScheme(const ImplementSchemeRecData& record) {
  return Build<ImplementSchemeNativeData>(ProjectData::implementation_scheme, record, true, false);
}

HostCard HealthCards::PhysicalExam(const RecData& record) {
  return Build<ReportEnterNativeData>(ProjectData::report_enter, record, false, false);
}

HostCard HealthCards::DiseaseRiskAssess(const RecData& record) {
  return Build<DiseaseRiskAssessNativeData>(ProjectData::disease_risk_assessment, record, true, false);
}

HostCard HealthCards::TongueDiagnosis(const TongueDiagnosisRecData& record) {
  return Build<MediaNativeData>(ProjectData::native_image, record, true, true);
}
