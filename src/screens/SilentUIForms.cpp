#include "screens/SilentUIForms.h"

#include "bridge/ProjectData.h"
#include "foundation/CommonMethod.h"
#include "speech/TTSCore.h"

using Tool::Util::CommonMethod;

void SilentUIForms::ShowSilentUI(const SilentRoutineGuideData& silentRoutineGuideData) {
  const auto& data = silentRoutineGuideData;
  if (data.silentType != std::optional<std::string>("3")) return;
  m_silentType = SilentType::SlientFunTest;
  m_data = data;
  if (data.content && !data.content->empty()) {
    m_FunQuestionChatText = CommonMethod::SetNoSpaceContent(*data.content);
    if (auto* tts = WebTTS::TTSCore::Instance()) tts->Send_ttsreq_params(*data.content, false, "");
  }
  if (data.funQuestion) m_QuestionText = CommonMethod::SetNoSpaceContent(data.funQuestion->question.value_or(""));
  MarkShown();
  if (auto* project = ProjectData::Instance()) project->SendOpenNativePage(ProjectData::event_id, "AI_FunTest");
}
