// Reply items of every type reaching their handlers, on a main scene with the overlay screens that
// is built once and reset before every input (logged in). The first byte picks the mode: chat mode
// (bit 0), the reply's repeat-guide flag (bit 1), a reply id (bit 2), a guide reply instead of an
// answer (bit 3); the second byte picks the item type; the rest is the item's data as JSON (bytes
// that are not JSON go in as one JSON string). A whole text follows the item in the same reply.
//
// An item whose data does not fit its record, or a chat-mode questionnaire whose completeStatus is
// not a decimal integer, must end the reply with its log line and nothing else: nothing reaches
// the host (not even the text after it) and no screen is opened.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json.hpp>

#include "FuzzScene.h"
#include "avatar/VirtualHumanMgr.h"
#include "conversation/MsgDataType.h"
#include "conversation/WSMsgType.h"
#include "platform/Event.h"
#include "platform/json/JsonInteger.h"
#include "platform/json/JsonReader.h"
#include "replies/DailyMoodData.h"
#include "replies/ImplementSchemeListRecData.h"
#include "replies/ImplementSchemeRecData.h"
#include "replies/LLMTextRecData.h"
#include "replies/MenuMessageRecData.h"
#include "replies/PhysicalExamOrderData.h"
#include "replies/QuestionnaireRecData.h"
#include "replies/RecData.h"
#include "replies/ReminderData.h"
#include "replies/SilentRoutineGuideData.h"
#include "replies/SocketMsgDistribute.h"
#include "replies/TodayFortuneData.h"
#include "replies/TongueDiagnosisRecData.h"
#include "replies/TransferlaborRecData.h"
#include "screens/UIMgr.h"

namespace {

// Whether the data maps onto the record; for the questionnaire in chat mode also whether its card
// can be built.
using Fits = bool (*)(const boost::json::value& data, bool chat);

template <class Record>
bool MapsOnto(const boost::json::value& data, bool) {
  std::optional<Record> record;
  return engine::JsonReader::ReadValue(data, record, nullptr);
}

bool QuestionnaireFits(const boost::json::value& data, bool chat) {
  std::optional<QuestionnaireRecData> record;
  if (!engine::JsonReader::ReadValue(data, record, nullptr)) return false;
  if (!chat || !record) return true;
  int32_t status = 0;
  return record->completeStatus &&
         engine::JsonInteger::Read(boost::json::value(*record->completeStatus), status, true) ==
             engine::JsonInteger::Outcome::Ok;
}

bool AnyData(const boost::json::value&, bool) { return true; }

struct ItemType {
  const char* type;
  Fits fits;
};

// The item types, in the order the second byte picks them; the last is one the table does not hold.
constexpr ItemType kTypes[] = {
    {MsgDataType::Text, &MapsOnto<RecData>},
    {MsgDataType::LongText, &MapsOnto<RecData>},
    {MsgDataType::LLMText, &MapsOnto<LLMTextRecData>},
    {MsgDataType::WelcomeSpeech, &MapsOnto<RecData>},
    {MsgDataType::Questionnaire, &QuestionnaireFits},
    {MsgDataType::Task, &MapsOnto<RecData>},
    {MsgDataType::MenuMessage, &MapsOnto<MenuMessageRecData>},
    {MsgDataType::HealthScheme, &MapsOnto<RecData>},
    {MsgDataType::Transferlabor, &MapsOnto<TransferlaborRecData>},
    {MsgDataType::ImplementScheme, &MapsOnto<ImplementSchemeRecData>},
    {MsgDataType::ImplementSchemeList, &MapsOnto<ImplementSchemeListRecData>},
    {MsgDataType::PhysicalExam, &MapsOnto<RecData>},
    {MsgDataType::DiseaseRiskAssess, &MapsOnto<RecData>},
    {MsgDataType::Meals, &MapsOnto<RecData>},
    {MsgDataType::SilentRoutineGuide, &MapsOnto<SilentRoutineGuideData>},
    {MsgDataType::ExpertChannel, &MapsOnto<RecData>},
    {MsgDataType::PhysicalExamOrder, &MapsOnto<PhysicalExamOrderData>},
    {MsgDataType::TongueDiagnosis, &MapsOnto<TongueDiagnosisRecData>},
    {MsgDataType::Remind, &MapsOnto<ReminderData>},
    {MsgDataType::DailyMood, &MapsOnto<DailyMoodData>},
    {MsgDataType::TodayFortune, &MapsOnto<TodayFortuneData>},
    {MsgDataType::SilentCardGuide, &MapsOnto<RecData>},
    {MsgDataType::Action, &MapsOnto<RecData>},
    {MsgDataType::ExtendInfo, &MapsOnto<RecData>},
    {MsgDataType::Emoji, &MapsOnto<RecData>},
    {"未知类型", &AnyData},
};

struct Harness {
  size_t toHost = 0;
  size_t shown = 0;
  fuzz::FuzzScene scene{{.loggedIn = true, .chat = false, .toHost = [this](const std::string&) { ++toHost; },
                         .screens = true}};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static Harness harness;
  if (size < 2) return 0;
  harness.scene.Begin(fuzz::FuzzScene::LogFor(size));
  // A rebuilt scene starts with empty events, so the watch is taken for each input.
  const engine::Subscription watch = UIMgr::ShowUIFormsAction.Subscribe([](const std::string&) { ++harness.shown; });
  const uint8_t mode = bytes[0];
  const bool chat = mode & 1;
  const ItemType& item = kTypes[bytes[1] % std::size(kTypes)];
  if (chat) VirtualHumanMgr::Instance()->IsChat(true);

  const std::string_view text(reinterpret_cast<const char*>(bytes) + 2, size - 2);
  boost::json::value data;
  if (!engine::JsonReader::Parse(text, data, nullptr)) data = boost::json::string(text);
  const bool fits = item.fits(data, chat);

  boost::json::object reply;
  if (mode & 4) reply["replyId"] = "fuzz-reply";
  boost::json::array items;
  items.push_back(boost::json::object{{"type", item.type}, {"data", std::move(data)}});
  items.push_back(boost::json::object{{"type", MsgDataType::Text}, {"data", {{"content", "之后"}}}});
  reply["msgData"] = std::move(items);
  reply["repeatGuideFlag"] = (mode & 2) != 0;

  harness.toHost = 0;
  harness.shown = 0;
  SocketMsgDistribute::Instance().Distribute(mode & 8 ? WSMsgType::MSG_GUIDE : WSMsgType::RECEIVE, reply);
  if (!fits && (harness.toHost != 0 || harness.shown != 0)) std::abort();
  harness.scene.End();
  return 0;
}
