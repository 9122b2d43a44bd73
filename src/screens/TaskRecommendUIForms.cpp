#include "screens/TaskRecommendUIForms.h"

#include <cstddef>

#include "bridge/ProjectData.h"
#include "foundation/CommonMethod.h"
#include "speech/TTSCore.h"

void TaskRecommendUIForms::SetDataShowUI(const ImplementSchemeListRecData& recData) {
  if (auto* data = ProjectData::Instance()) data->SendOpenNativePage(ProjectData::event_id, "AI_TaskGuide");
  isCreate = false;
  m_taskItemName.clear();
  m_recData = recData;
  const size_t count = recData.taskData ? recData.taskData->size() : 0;
  if (m_index < 0 || static_cast<size_t>(m_index) >= count) m_index = 0;
  if (count > 0) {
    if (auto* tts = WebTTS::TTSCore::Instance()) tts->ClearTempttsText();
    SetGuideText((*recData.taskData)[static_cast<size_t>(m_index)].content.value_or(""));
  }
  MarkShown();
}

void TaskRecommendUIForms::SetGuideText(const std::string& content) {
  if (content.empty()) return;
  m_GuideChatText = Tool::Util::CommonMethod::SetNoSpaceContent(content);
  if (auto* tts = WebTTS::TTSCore::Instance()) tts->Send_ttsreq_params(m_GuideChatText, false, "");
}
