// The reply dispatcher: every reply of the conversation server except the heartbeat answer comes
// here. It acknowledges the reply, keeps the guide acknowledgement the server attached, hands each
// reply item to the handler its item type names, and reacts to the first-run and repeat-guide
// flags. In chat mode an item becomes its card for the host (the conversions are the *Cards
// classes); outside it the item drives the layer's own screens. It also owns the streamed answers: the stream table, the growing "text" card re-sent to
// the host after every chunk, and the sentence buffer that cuts the stream into speech pieces.
// Main thread only.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

#include "bridge/TextNativeData.h"
#include "foundation/Singleton.h"
#include "platform/ResetList.h"
#include "replies/DailyMoodData.h"
#include "replies/GPTStrData.h"
#include "replies/HostCard.h"
#include "replies/ImplementSchemeListRecData.h"
#include "replies/ImplementSchemeRecData.h"
#include "replies/LLMTextRecData.h"
#include "replies/MenuMessageRecData.h"
#include "replies/PhysicalExamOrderData.h"
#include "replies/QuestionnaireRecData.h"
#include "replies/RecData.h"
#include "replies/ReminderData.h"
#include "replies/SilentRoutineGuideData.h"
#include "replies/TextCardWriter.h"
#include "replies/TodayFortuneData.h"
#include "replies/TongueDiagnosisRecData.h"
#include "replies/TransferlaborRecData.h"
#include "screens/GuideType.h"
#include "screens/GuideUIForms.h"

class SocketMsgDistribute : public Tool::Util::Singleton<SocketMsgDistribute> {
 public:
  // At most this many streams stay in the table after a stream is added.
  static constexpr size_t kMaxStreams = 15;

  // Handles one reply: `data` is the whole frame's JSON object. A malformed part is logged and
  // ends the handling of this reply; items already handled stay handled.
  void Distribute(int msgType, const boost::json::value& data);

  // A whole text: a card and, unless isnotPlay, chat speech. Only in chat mode.
  void SetVoiceText(const std::string& content, const std::string& questionId, bool isnotPlay,
                    const std::string& needShowLike);
  // A long text: always spoken; the like button shows when the text is long.
  void SetLongText(const std::string& content, const std::string& questionId);
  // One chunk of a streamed answer.
  void SetLLMTextRecData(const LLMTextRecData& record);
  // Sends the stream's card with the whole text so far.
  void SetLLMText(const std::string& content, const std::string& msgid, const LLMTextRecData& record);
  // Feeds one chunk to the sentence buffer and sends finished pieces to speech.
  void SetLLMTextVoice(const std::string& singlecontent, const std::string& msgid, bool isEnd);

  // ---- items that become cards (chat mode) or drive the screens (outside it) ----
  // A welcome: in chat mode a spoken "text" card, outside it the chat bubble; an empty one asks
  // for the next guide message.
  void WelcomeSpeechData(const RecData& record);
  // A questionnaire whose completeStatus is not a decimal integer gives no card and ends the reply.
  void SetQuestionnaireData(const QuestionnaireRecData& record);
  void SetTaskData(const RecData& record);
  void SetMenuMessageData(const MenuMessageRecData& record);
  void SetHealthSchemeData(const RecData& record);
  void SetTransferlaborData(const TransferlaborRecData& record);
  void SetImplementationSchemeData(const ImplementSchemeRecData& record);
  void SetPhysicalExamData(const RecData& record);
  void SetDiseaseRiskAssessData(const RecData& record);
  void SetMealsData(const RecData& record);
  void SetImplementSchemeListData(const ImplementSchemeListRecData& record);
  // Kind "1" is an idle gesture and the next silent wait, "2" a sentence in the chat bubble, any
  // other the silent-period screen.
  void SetSilentData(const SilentRoutineGuideData& record);
  void SetExpertChannelData(const RecData& record);
  void SetPhysicalExamOrderData(const PhysicalExamOrderData& record);
  void SetTongueDiagnosisData(const TongueDiagnosisRecData& record);
  void SetReminderData(const ReminderData& record);
  void setDailyMoodData(const DailyMoodData& record);
  void setTodayFortuneData(const TodayFortuneData& record);
  // Shows the guide screen for an item; nothing in chat mode.
  void TriggerGuide(GuideType guideType, const GuideUIForms::GuideRecData& recData);

  void AddgptStr(const std::string& id, GPTStrData data);
  // Evicts the oldest stream once the table holds more than kMaxStreams.
  void DeletegptStr();
  bool isContainKey(const std::string& id) const;

  // Stream ids in the order their streams started, and their texts.
  std::vector<std::string> GPTStridList;
  std::map<std::string, GPTStrData, std::less<>> GPTStridDict;
  // The card reused for every chunk. Its content stays empty: the stream's text goes to the
  // writer straight from the table, so it is not copied into the record for every chunk.
  TextNativeData TextLLMNativeData;
  // The stream id of the chunk being handled.
  std::string messageId;
  // Chunk text collected since the last speech piece.
  inline static engine::Resettable<std::string> tempgptstr{std::string()};

 private:
  friend class Tool::Util::Singleton<SocketMsgDistribute>;
  SocketMsgDistribute() = default;

  // One row of the item table: maps the item's data onto its record and calls its handler.
  // False when the data does not fit the record, which ends the reply.
  using ItemHandler = bool (*)(SocketMsgDistribute&, std::string_view type, const boost::json::value& data);
  template <class Record>
  static bool MapItem(std::string_view type, const boost::json::value& data, std::optional<Record>& out);
  template <class Record, void (SocketMsgDistribute::*Handler)(const Record&)>
  static bool HandleItem(SocketMsgDistribute& self, std::string_view type, const boost::json::value& data);
  template <class Record>
  static bool MapOnly(SocketMsgDistribute& self, std::string_view type, const boost::json::value& data);
  static const std::map<std::string_view, ItemHandler, std::less<>>& ItemTable();

  void DistributeReply(int msgType, const boost::json::value& data);
  // The steps of Distribute; each returns false when the reply ends there.
  bool Acknowledge(const boost::json::object& reply);
  bool StoreGuideAck(const boost::json::object& reply);
  bool WalkItems(const boost::json::object& reply);
  bool ApplyGuideFlags(const boost::json::object& reply);

  void OnTextItem(const RecData& record);
  void OnLongTextItem(const RecData& record);
  void OnSilentCardGuideItem(const RecData& record);
  void OnActionItem(const RecData& record);
  void OnExtendInfoItem(const RecData& record);

  // Sends a card and speaks its text as chat speech under the card's message id.
  void SendCard(const HostCard& card);
  // Asks the server for the next guide message, at most once per reply: several items of a reply
  // and its repeat-guide flag may each want one.
  void RequestGuide();
  // Ends the handling of the reply being walked after the current item.
  void EndReply() { reply_.ended = true; }

  // State of the reply being handled; reset for every reply.
  struct ReplyState {
    bool active = false;
    bool guideRequested = false;
    bool ended = false;
  };
  ReplyState reply_;

  void SendTextCard(const std::string& content, const std::string& questionId, bool isnotPlay,
                    const std::string& needShowLike);

  TextCardWriter cardWriter_;
};
