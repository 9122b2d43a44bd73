// What a guide card is about: the questionnaire, today's plan, the disease-risk assessment, a
// message from the health manager, or pending exam bookings.
#pragma once

enum class GuideType { WenJuan = 0, ImplementScheme = 1, DiseaseRiskAssess = 2, ExpertChannel = 4, PhysicalExamOrder = 5 };
