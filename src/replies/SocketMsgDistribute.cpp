#include "replies/SocketMsgDistribute.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <utility>

#include "avatar/VessaAnimatorController.h"
#include "avatar/VirtualHumanMgr.h"
#include "bridge/AssociateInputsData.h"
#include "bridge/ProjectData.h"
#include "conversation/GuideAckDTO.h"
#include "conversation/MsgDataType.h"
#include "conversation/WSMsgType.h"
#include "conversation/WebSocketClient.h"
#include "foundation/CommonMethod.h"
#include "platform/Log.h"
#include "platform/json/JsonInteger.h"
#include "platform/json/JsonReader.h"
#include "platform/json/JsonWriter.h"
#include "replies/DiaryCards.h"
#include "replies/HealthCards.h"
#include "replies/QuestionnaireCards.h"
#include "replies/SentenceCutter.h"
#include "replies/ServiceCards.h"
#include "screens/ChatUIForms.h"
#include "screens/OptionalDishesUIForms.h"
#include "screens/SilentUIForms.h"
#include "screens/TaskRecommendUIForms.h"
#include "screens/UIMgr.h"
#include "speech/TTSCore.h"
#include "foundation/QuestionStages.h"
#include "platform/trace/StageTrace.h"

using engine::Log;
using Tool::Util::CommonMethod;
using Tool::Util::QuestionStages;
using engine::StageTrace;

namespace {

// A text counts as long for the like button when its display width is above this.
constexpr int kLongTextWidth = 30;

constexpr const char* kDropped = "; the rest of the reply is dropped";

using WebTTS::TTSCore;

// Without a speech player no message is playing and the chat sound counts as on.
std::string_view CurrentPlayMessageId() {
  const auto* tts = TTSCore::Instance();
  return tts ? std::string_view(tts->CurrentPlayMessageId()) : std::string_view();
}
bool ChatSoundMuted() {
  const auto* tts = TTSCore::Instance();
  return tts && tts->ChatSoundState() == WebTTS::ChatSoundState::mute;
}

bool InChat() {
  const auto* human = VirtualHumanMgr::Instance();
  return human && human->IsChat();
}

// A boolean flag of the reply; absent reads as false. False when the member is not a boolean.
bool ReadFlag(const boost::json::object& reply, std::string_view key, bool& out) {
  out = false;
  const auto* value = reply.if_contains(key);
  if (!value) return true;
  if (!value->is_bool()) {
    Log::Error("reply has a " + std::string(key) + " that is not a boolean" + kDropped);
    return false;
  }
  out = value->get_bool();
  return true;
}

// A text member of the guide acknowledgement, copied only when present; null clears it.
bool CopyAckText(const boost::json::object& ack, std::string_view key, std::optional<std::string>& out) {
  const auto* value = ack.if_contains(key);
  if (!value) return true;
  if (value->is_null()) {
    out.reset();
    return true;
  }
  if (!value->is_string()) {
    Log::Error("reply has a guideAckDTO." + std::string(key) + " that is not a string" + kDropped);
    return false;
  }
  out = std::string(value->get_string());
  return true;
}


}  // namespace

// ---- dispatch ----

void SocketMsgDistribute::Distribute(int msgType, const boost::json::value& data) {
  // Nothing below is expected to throw; should a handler run out of memory, only this reply is lost.
  try {
    DistributeReply(msgType, data);
  } catch (const std::exception& e) {
    Log::Error(std::string("reply could not be handled: ") + e.what());
  }
}

void SocketMsgDistribute::DistributeReply(int msgType, const boost::json::value& data) {
  reply_ = ReplyState{.active = true};
  struct EndOfReply {
    ReplyState& state;
    ~EndOfReply() { state = ReplyState{}; }
  } endOfReply{reply_};
  const auto* reply = data.if_object();
  if (!reply) {
    Log::Error("reply is not a JSON object; dropped");
    return;
  }
  const bool hasContent = msgType == WSMsgType::RECEIVE || msgType == WSMsgType::MSG_GUIDE ||
                          msgType == WSMsgType::SILENT_GUIDE_CARD || msgType == WSMsgType::SILENT_GUIDE;
  if (msgType == WSMsgType::MSG_GUIDE) {
    VirtualHumanMgr::repeatGuideFlag = false;
    if (auto* human = VirtualHumanMgr::Instance()) {
      human->StopIdleEventClickTimer();
      if (VirtualHumanMgr::isIdleEventClick) human->DestorySilentTimer();
    }
  }
  if (hasContent && !(Acknowledge(*reply) && StoreGuideAck(*reply) && WalkItems(*reply))) return;
  ApplyGuideFlags(*reply);
}

bool SocketMsgDistribute::Acknowledge(const boost::json::object& reply) {
  const auto* value = reply.if_contains("replyId");
  if (!value || value->is_null()) return true;
  if (!value->is_string()) {
    Log::Error(std::string("reply has a replyId that is not a string") + kDropped);
    return false;
  }
  if (value->get_string().empty()) return true;
  std::string id(value->get_string());
  if (auto* socket = WebSocketClient::Instance()) socket->SendAIMessage(WSMsgType::SEND_ACK, id, false, false, "", 0);
  WebSocketClient::replyId = std::move(id);
  return true;
}

bool SocketMsgDistribute::StoreGuideAck(const boost::json::object& reply) {
  const auto* value = reply.if_contains("guideAckDTO");
  if (!value || value->is_null()) return true;
  const auto* ack = value->if_object();
  if (!ack) {
    Log::Error(std::string("reply has a guideAckDTO that is not an object") + kDropped);
    return false;
  }
  // The new acknowledgement replaces the stored one before its members are read, so a bad member
  // leaves the members copied before it.
  GuideAckDTO& stored = WebSocketClient::guideAckDTO.get().emplace();
  if (!CopyAckText(*ack, "type", stored.type)) return false;
  // A JSON integer, an integral double or a text holding a decimal integer.
  if (const auto* taskNum = ack->if_contains("taskNum");
      taskNum && engine::JsonInteger::Read(*taskNum, stored.taskNum, true) != engine::JsonInteger::Outcome::Ok) {
    Log::Error(std::string("reply has a guideAckDTO.taskNum that is not an integer") + kDropped);
    return false;
  }
  return CopyAckText(*ack, "guideText", stored.guideText) && CopyAckText(*ack, "guideAction", stored.guideAction);
}

bool SocketMsgDistribute::WalkItems(const boost::json::object& reply) {
  const auto* value = reply.if_contains("msgData");
  if (!value || value->is_null()) return true;
  const auto* items = value->if_array();
  if (!items) {
    Log::Error(std::string("reply has a msgData that is not an array") + kDropped);
    return false;
  }
  const auto& table = ItemTable();
  for (size_t i = 0; i < items->size(); ++i) {
    const auto* item = (*items)[i].if_object();
    if (!item) {
      Log::Error("reply item " + std::to_string(i) + " is not an object" + kDropped);
      return false;
    }
    const auto* type = item->if_contains("type");
    const auto* itemData = item->if_contains("data");
    if (!type || !itemData) continue;
    if (!type->is_string()) {
      Log::Error("reply item " + std::to_string(i) + " has a type that is not a string" + kDropped);
      return false;
    }
    const auto row = table.find(std::string_view(type->get_string()));
    if (row == table.end()) continue;
    if (!row->second(*this, row->first, *itemData) || reply_.ended) return false;
  }
  return true;
}

bool SocketMsgDistribute::ApplyGuideFlags(const boost::json::object& reply) {
  bool firstGuide = false;
  bool repeatGuide = false;
  if (!ReadFlag(reply, "firstGuideFlag", firstGuide)) return false;
  if (firstGuide) {
    VirtualHumanMgr::isFirstGuideSpeech = true;
    VirtualHumanMgr::firstGuideFlag = true;
    // The chat panel plays the first guide sentence once it is in the runtime.
    if (!ReadFlag(reply, "repeatGuideFlag", repeatGuide)) return false;
    if (repeatGuide) VirtualHumanMgr::repeatGuideFlag = true;
    return true;
  }
  if (!ReadFlag(reply, "repeatGuideFlag", repeatGuide)) return false;
  if (repeatGuide) RequestGuide();
  return true;
}

void SocketMsgDistribute::RequestGuide() {
  if (reply_.active) {
    if (reply_.guideRequested) return;
    reply_.guideRequested = true;
  }
  if (auto* socket = WebSocketClient::Instance()) socket->SendGuide();
}

// ---- the item table ----

template <class Record>
bool SocketMsgDistribute::MapItem(std::string_view type, const boost::json::value& data, std::optional<Record>& out) {
  std::string error;
  if (engine::JsonReader::ReadValue(data, out, &error)) return true;
  Log::Error("reply item \"" + std::string(type) + "\" does not fit its record: " + error + kDropped);
  return false;
}

template <class Record, void (SocketMsgDistribute::*Handler)(const Record&)>
bool SocketMsgDistribute::HandleItem(SocketMsgDistribute& self, std::string_view type, const boost::json::value& data) {
  std::optional<Record> record;
  if (!MapItem(type, data, record)) return false;
  if (record) (self.*Handler)(*record);
  return true;
}

template <class Record>
bool SocketMsgDistribute::MapOnly(SocketMsgDistribute&, std::string_view type, const boost::json::value& data) {
  std::optional<Record> record;
  return MapItem(type, data, record);
}

const std::map<std::string_view, SocketMsgDistribute::ItemHandler, std::less<>>& SocketMsgDistribute::ItemTable() {
  using S = SocketMsgDistribute;
  static const std::map<std::string_view, ItemHandler, std::less<>> table = {
      {MsgDataType::Text, &HandleItem<RecData, &S::OnTextItem>},
      {MsgDataType::LongText, &HandleItem<RecData, &S::OnLongTextItem>},
      {MsgDataType::LLMText, &HandleItem<LLMTextRecData, &S::SetLLMTextRecData>},
      {MsgDataType::WelcomeSpeech, &HandleItem<RecData, &S::WelcomeSpeechData>},
      {MsgDataType::Questionnaire, &HandleItem<QuestionnaireRecData, &S::SetQuestionnaireData>},
      {MsgDataType::Task, &HandleItem<RecData, &S::SetTaskData>},
      {MsgDataType::MenuMessage, &HandleItem<MenuMessageRecData, &S::SetMenuMessageData>},
      {MsgDataType::HealthScheme, &HandleItem<RecData, &S::SetHealthSchemeData>},
      {MsgDataType::Transferlabor, &HandleItem<TransferlaborRecData, &S::SetTransferlaborData>},
      {MsgDataType::ImplementScheme, &HandleItem<ImplementSchemeRecData, &S::SetImplementationSchemeData>},
      {MsgDataType::ImplementSchemeList, &HandleItem<ImplementSchemeListRecData, &S::SetImplementSchemeListData>},
      {MsgDataType::PhysicalExam, &HandleItem<RecData, &S::SetPhysicalExamData>},
      {MsgDataType::DiseaseRiskAssess, &HandleItem<RecData, &S::SetDiseaseRiskAssessData>},
      {MsgDataType::Meals, &HandleItem<RecData, &S::SetMealsData>},
      {MsgDataType::SilentRoutineGuide, &HandleItem<SilentRoutineGuideData, &S::SetSilentData>},
      {MsgDataType::ExpertChannel, &HandleItem<RecData, &S::SetExpertChannelData>},
      {MsgDataType::PhysicalExamOrder, &HandleItem<PhysicalExamOrderData, &S::SetPhysicalExamOrderData>},
      {MsgDataType::TongueDiagnosis, &HandleItem<TongueDiagnosisRecData, &S::SetTongueDiagnosisData>},
      {MsgDataType::Remind, &HandleItem<ReminderData, &S::SetReminderData>},
      {MsgDataType::DailyMood, &HandleItem<DailyMoodData, &S::setDailyMoodData>},
      {MsgDataType::TodayFortune, &HandleItem<TodayFortuneData, &S::setTodayFortuneData>},
      {MsgDataType::SilentCardGuide, &HandleItem<RecData, &S::OnSilentCardGuideItem>},
      {MsgDataType::Action, &HandleItem<RecData, &S::OnActionItem>},
      {MsgDataType::ExtendInfo, &HandleItem<RecData, &S::OnExtendInfoItem>},
      // Mapped, so that a malformed one ends the reply like any other item; nothing else.
      {MsgDataType::Emoji, &MapOnly<RecData>},
  };
  return table;
}

void SocketMsgDistribute::OnTextItem(const RecData& record) {
  if (record.content && !record.content->empty()) SetVoiceText(*record.content, record.questionId.value_or(""), false, "2");
}

void SocketMsgDistribute::OnLongTextItem(const RecData& record) {
  if (record.content && !record.content->empty()) SetLongText(*record.content, record.questionId.value_or(""));
}

void SocketMsgDistribute::OnSilentCardGuideItem(const RecData& record) {
  if (auto* tasks = TaskRecommendUIForms::Instance()) tasks->SetGuideText(record.content.value_or(""));
}

void SocketMsgDistribute::OnActionItem(const RecData& record) {
  if (auto* animator = VessaAnimatorController::Instance()) animator->PlayAction(record.content.value_or(""));
}

void SocketMsgDistribute::OnExtendInfoItem(const RecData& record) {
  if (auto* socket = WebSocketClient::Instance()) socket->RemoveTenSecondCountDown(record.questionId.value_or(""));
}

// ---- cards and screens ----

void SocketMsgDistribute::SendCard(const HostCard& card) {
  if (auto* data = ProjectData::Instance()) data->SendMsgToApp(card.messageType, card.data);
  if (card.spoken && !card.spoken->empty()) {
    if (auto* tts = TTSCore::Instance()) tts->Send_ttsreq_params(*card.spoken, true, card.messageId);
  }
}

void SocketMsgDistribute::WelcomeSpeechData(const RecData& record) {
  const std::string content = record.content.value_or("");
  if (content.empty()) {
    RequestGuide();
    return;
  }
  if (InChat()) {
    // A user who was not logged in has heard the greeting already.
    if (!VirtualHumanMgr::isNotShowSecondWelcome) SetVoiceText(content, "", false, "1");
    return;
  }
  if (VirtualHumanMgr::isNotShowSecondWelcome) {
    RequestGuide();
    return;
  }
  auto* screens = UIMgr::Instance();
  if (!screens) return;
  // The next guide message is asked for once this speech ends.
  VirtualHumanMgr::repeatGuideFlag = true;
  if (auto* chat = ChatUIForms::Open()) chat->ShowChatUI(content, false, ChatUIUsedType::None);
  // It becomes a card without speech when the chat page opens.
  screens->WelcomeSpeech(content);
}

void SocketMsgDistribute::SetQuestionnaireData(const QuestionnaireRecData& record) {
  if (InChat()) {
    auto card = QuestionnaireCards::Questionnaire(record);
    if (!card) {
      Log::Error(std::string("reply item \"问卷\" has a completeStatus that is not a decimal integer") + kDropped);
      EndReply();
      return;
    }
    SendCard(*card);
    return;
  }
  QuestionnaireRecData guide = record;
  if (auto type = QuestionnaireCards::WenJuanTypeOf(guide.questionnaireName.value_or(""))) {
    guide.wenJuanType = static_cast<int32_t>(*type);
  }
  TriggerGuide(GuideType::WenJuan, guide);
}

void SocketMsgDistribute::SetTaskData(const RecData& record) {
  if (InChat()) SendCard(HealthCards::Task(record));
}

void SocketMsgDistribute::SetMenuMessageData(const MenuMessageRecData& record) {
  if (InChat()) SendCard(ServiceCards::Menu(record));
}

void SocketMsgDistribute::SetHealthSchemeData(const RecData& record) {
  if (InChat()) SendCard(HealthCards::HealthScheme(record));
}

void SocketMsgDistribute::SetTransferlaborData(const TransferlaborRecData& record) {
  if (InChat()) SendCard(ServiceCards::Transferlabor(record, VirtualHumanMgr::isrighttolabor));
}

void SocketMsgDistribute::SetImplementationSchemeData(const ImplementSchemeRecData& record) {
  if (InChat()) {
    SendCard(HealthCards::ImplementScheme(record));
    return;
  }
  if (record.isHaveCard != 0) {
    TriggerGuide(GuideType::ImplementScheme, record);
    return;
  }
  // No card to show: the plan's sentence in the chat bubble ends this guide step.
  if (auto* chat = ChatUIForms::Open()) chat->ShowChatUI(record.content.value_or(""), false, ChatUIUsedType::None);
  if (auto* socket = WebSocketClient::Instance()) socket->SendGuideFinish(false);
}

void SocketMsgDistribute::SetPhysicalExamData(const RecData& record) {
  if (InChat()) SendCard(HealthCards::PhysicalExam(record));
}

void SocketMsgDistribute::SetDiseaseRiskAssessData(const RecData& record) {
  if (InChat()) {
    SendCard(HealthCards::DiseaseRiskAssess(record));
    return;
  }
  TriggerGuide(GuideType::DiseaseRiskAssess, record);
}

void SocketMsgDistribute::SetMealsData(const RecData& record) {
  if (InChat()) return;
  if (auto* dishes = OptionalDishesUIForms::Open()) {
    dishes->ShowUI(record.content.value_or(""), record.linkUrl.value_or(""));
  }
}

void SocketMsgDistribute::SetImplementSchemeListData(const ImplementSchemeListRecData& record) {
  if (InChat() || !record.taskData || record.taskData->empty()) return;
  if (auto* tasks = TaskRecommendUIForms::Open()) tasks->SetDataShowUI(record);
}

void SocketMsgDistribute::SetSilentData(const SilentRoutineGuideData& record) {
  if (InChat()) return;
  const std::string_view kind = record.silentType ? std::string_view(*record.silentType) : std::string_view();
  if (kind == "1") {
    if (auto* animator = VessaAnimatorController::Instance()) animator->RandomIdleAction();
    if (auto* human = VirtualHumanMgr::Instance()) human->CreateSilentTimer();
  } else if (kind == "2") {
    if (auto* chat = ChatUIForms::Open()) {
      chat->ShowChatUI(record.content.value_or(""), false, ChatUIUsedType::SilentText);
    }
  } else {
    if (auto* silent = SilentUIForms::Open()) silent->ShowSilentUI(record);
  }
}

void SocketMsgDistribute::SetExpertChannelData(const RecData& record) {
  if (InChat()) return;
  // The health-manager card is not shown twice.
  if (const auto* guide = GuideUIForms::Instance(); guide && guide->IsTypeGuide(GuideType::ExpertChannel)) return;
  TriggerGuide(GuideType::ExpertChannel, record);
}

void SocketMsgDistribute::SetPhysicalExamOrderData(const PhysicalExamOrderData& record) {
  TriggerGuide(GuideType::PhysicalExamOrder, record);
}

void SocketMsgDistribute::SetTongueDiagnosisData(const TongueDiagnosisRecData& record) {
  if (InChat()) SendCard(HealthCards::TongueDiagnosis(record));
}

void SocketMsgDistribute::SetReminderData(const ReminderData& record) {
  if (InChat()) SendCard(DiaryCards::Reminder(record));
}

void SocketMsgDistribute::setDailyMoodData(const DailyMoodData& record) {
  if (InChat()) SendCard(DiaryCards::DailyMood(record));
}

void SocketMsgDistribute::setTodayFortuneData(const TodayFortuneData& record) {
  if (InChat()) SendCard(DiaryCards::TodayFortune(record));
}

void SocketMsgDistribute::TriggerGuide(GuideType guideType, const GuideUIForms::GuideRecData& recData) {
  if (InChat()) return;
  if (auto* guide = GuideUIForms::Open()) guide->ShowGuideUI(guideType, recData);
}

// ---- whole texts ----

void SocketMsgDistribute::SetVoiceText(const std::string& content, const std::string& questionId, bool isnotPlay,
                                       const std::string& needShowLike) {
  SendTextCard(content, questionId, isnotPlay, needShowLike);
}

void SocketMsgDistribute::SetLongText(const std::string& content, const std::string& questionId) {
  SendTextCard(content, questionId, false, "1");
}

void SocketMsgDistribute::SendTextCard(const std::string& content, const std::string& questionId, bool isnotPlay,
                                       const std::string& needShowLike) {
  if (!InChat()) return;
  TextNativeData card;
  card.content = content;
  card.messageId = CommonMethod::GetUUID();
  card.needShowPlayBtn = isnotPlay ? "2" : "1";
  card.questionId = questionId;
  card.needShowDetail = "2";
  card.needShowNorAnswer = "2";
  card.healthLabel = "";
  card.needShowLike = CommonMethod::ReturnIsThanCharacter(content, kLongTextWidth) ? needShowLike : "2";
  if (auto* socket = WebSocketClient::Instance()) socket->RemoveTenSecondCountDown(questionId);
  StageTrace::MarkNow(questionId, QuestionStages::FirstAnswer);
  if (auto* data = ProjectData::Instance()) data->SendMsgToApp(ProjectData::native_text, engine::JsonWriter::Write(card));
  StageTrace::MarkNow(questionId, QuestionStages::FirstCard);
  StageTrace::AliasNow(*card.messageId, questionId);
  // The new message id becomes the one playing, which stops whatever was spoken before.
  if (!isnotPlay) {
    if (auto* tts = TTSCore::Instance()) tts->Send_ttsreq_params(content, true, *card.messageId);
  }
}

// ---- streamed answers ----

void SocketMsgDistribute::SetLLMTextRecData(const LLMTextRecData& record) {
  messageId.clear();
  if (!record.content || !record.id || record.id->empty()) return;
  const std::string& id = *record.id;
  messageId = id;
  const std::string questionId = record.questionId.value_or("");
  StageTrace::MarkNow(questionId, QuestionStages::FirstAnswer);
  if (auto entry = GPTStridDict.find(id); entry != GPTStridDict.end()) {
    entry->second.gptStr.append(*record.content);
    entry->second.isEnd = record.isEnd;
    SetLLMText(entry->second.gptStr, id, record);
  } else if (record.isStart) {
    GPTStrData stream;
    stream.gptStr = *record.content;
    stream.isEnd = record.isEnd;
    AddgptStr(id, std::move(stream));
    // The speech of the stream is known by its id: the trace ties it to the question.
    StageTrace::AliasNow(id, questionId);
    tempgptstr.get().clear();
    if (auto* socket = WebSocketClient::Instance()) socket->RemoveTenSecondCountDown(record.questionId.value_or(""));
    if (auto added = GPTStridDict.find(id); added != GPTStridDict.end()) SetLLMText(added->second.gptStr, id, record);
    if (auto* tts = TTSCore::Instance()) tts->CurrentPlayMessageId(id);
  }
  if (isContainKey(id)) SetLLMTextVoice(*record.content, id, record.isEnd);
}

void SocketMsgDistribute::SetLLMText(const std::string& content, const std::string& msgid,
                                     const LLMTextRecData& record) {
  if (!VirtualHumanMgr::isCanSendNativeLLMText) return;
  TextNativeData& card = TextLLMNativeData;
  card.content = std::string();
  card.messageId = msgid;
  card.questionId = record.questionId;
  card.needShowPlayBtn = "1";
  card.bottomExtraType = 0;
  card.needShowDetail = "2";
  card.needShowLike = "2";
  card.healthLabel = "";
  card.needShowNorAnswer = "2";
  card.isEndStatue = record.isEnd ? 2 : 1;
  auto* data = ProjectData::Instance();
  if (record.isEnd) {
    card.needShowLike = CommonMethod::ReturnIsThanCharacter(content, kLongTextWidth) ? "1" : "2";
    if (record.buttonType) {
      for (const ButtonType& button : *record.buttonType) {
        const std::string_view type = button.type ? std::string_view(*button.type) : std::string_view();
        if (type == "1") {
          card.needShowDetail = "1";
        } else if (type == "2") {
          if (record.healthLabel && !record.healthLabel->empty()) {
            card.healthLabel = *record.healthLabel;
            card.needShowNorAnswer = "1";
          }
        } else if (type == "3") {
          card.bottomExtraType = 1;
        }
      }
    }
    if (record.simQues && !record.simQues->empty() && data) {
      AssociateInputsData inputs;
      inputs.associates = *record.simQues;
      data->SendMsgToApp(ProjectData::associate_inputs, engine::JsonWriter::Write(inputs));
    }
  }
  if (!data) return;
  cardWriter_.Write(card, content);
  data->SendTextCardToApp({cardWriter_.Head(), cardWriter_.Content(), cardWriter_.Tail()});
  StageTrace::MarkNow(record.questionId.value_or(""), QuestionStages::FirstCard);
}

void SocketMsgDistribute::SetLLMTextVoice(const std::string& singlecontent, const std::string& msgid, bool isEnd) {
  if (ChatSoundMuted() && !CurrentPlayMessageId().empty()) {
    // While muted nothing is collected; the host hears that the message stopped.
    if (auto* tts = TTSCore::Instance()) tts->CurrentPlayMessageId(std::string());
    return;
  }
  if (!InChat() || GPTStridList.empty() || CurrentPlayMessageId() != msgid) return;
  if (VirtualHumanMgr::isPlayOldGPTStr) {
    // A replay asked for while the stream arrives: the speech player is handed the whole text so
    // far, and the chunk is not collected.
    tempgptstr.get().clear();
    if (auto stream = GPTStridDict.find(msgid); stream != GPTStridDict.end()) {
      if (auto* tts = TTSCore::Instance()) tts->SetTTSText(msgid, stream->second.gptStr);
    }
    VirtualHumanMgr::isPlayOldGPTStr = false;
    return;
  }
  if (auto piece = SentenceCutter::Feed(tempgptstr.get(), singlecontent, isEnd)) {
    Log::Info("tempgptstr:" + *piece);
    if (auto* tts = TTSCore::Instance()) tts->Send_ttsreq_params(*piece, true, msgid);
  } else if (isEnd) {
    // The stream ended with nothing left to say; its speech may all have played already.
    if (auto* tts = TTSCore::Instance()) tts->FinishMessageIfIdle(msgid);
  }
}

// ---- the stream table ----

void SocketMsgDistribute::AddgptStr(const std::string& id, GPTStrData data) {
  if (GPTStridDict.contains(id)) return;
  GPTStridList.push_back(id);
  GPTStridDict.emplace(id, std::move(data));
  DeletegptStr();
}

void SocketMsgDistribute::DeletegptStr() {
  if (GPTStridDict.size() != GPTStridList.size() || GPTStridList.size() <= kMaxStreams) return;
  const auto oldest = GPTStridDict.find(GPTStridList.front());
  if (oldest == GPTStridDict.end()) return;
  GPTStridDict.erase(oldest);
  GPTStridList.erase(GPTStridList.begin());
}

bool SocketMsgDistribute::isContainKey(const std::string& id) const { return GPTStridDict.contains(id); }
