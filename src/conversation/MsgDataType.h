// The item type keys of replies and the meanings of user status messages.
#pragma once

struct MsgDataType {
  static constexpr const char* MType_UserOnline = "用户上线";
  static constexpr const char* MType_UserSwitchChat = "用户切换到聊天状态";
  static constexpr const char* Text = "文本";
  static constexpr const char* LongText = "长文本";
  static constexpr const char* LLMText = "LLM文本";
  static constexpr const char* WelcomeSpeech = "欢迎语";
  static constexpr const char* Questionnaire = "问卷";
  static constexpr const char* Task = "任务";
  static constexpr const char* MenuMessage = "菜单消息";
  static constexpr const char* HealthScheme = "健管方案";
  static constexpr const char* Transferlabor = "转人工";
  static constexpr const char* ImplementScheme = "执行方案";
  static constexpr const char* ImplementSchemeList = "执行方案列表";
  static constexpr const char* PhysicalExam = "体检数据";
  static constexpr const char* DiseaseRiskAssess = "疾病风险评估";
  static constexpr const char* Meals = "膳食";
  static constexpr const char* SilentRoutineGuide = "静默常规引导";
  static constexpr const char* ExpertChannel = "专家通道";
  static constexpr const char* PhysicalExamOrder = "体检预约";
  static constexpr const char* TongueDiagnosis = "舌诊";
  static constexpr const char* Remind = "remind";
  static constexpr const char* DailyMood = "每日心情";
  static constexpr const char* TodayFortune = "今日运势";
  static constexpr const char* SilentCardGuide = "静默卡片引导";
  static constexpr const char* Action = "动作";
  static constexpr const char* ExtendInfo = "扩展信息";
  static constexpr const char* Emoji = "表情";
};
