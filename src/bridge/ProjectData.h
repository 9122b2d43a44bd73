// The bridge to the host app: decodes each inbound envelope and routes it by action, builds and
// delivers every outbound envelope, holds the values the host supplies at start (token, device id,
// backend address), the stored profiles, and the handling of the app going to the background.
// Main thread only.
#pragma once

#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/HostQuestion.h"
#include "bridge/NativeData.h"
#include "bridge/NativeMessage.h"
#include "bridge/UserInfo.h"
#include "foundation/ComponentSingleton.h"
#include "platform/ResetList.h"

class ProjectData : public Tool::Util::ComponentSingleton<ProjectData> {
 public:
  // Outbound actions.
  static constexpr const char* ACTION_GET_INIT_DATA = "native_rec_get_init_data";
  static constexpr const char* ACTION_ON_RECEIVED_LOADING_FINISHED = "on_received_loading_finished";
  static constexpr const char* ACTION_OPEN_NATIVE_PAGE = "open_native_page";
  static constexpr const char* ACTION_ON_CONTROL_NAVIGATIONBAR = "on_control_navigationbar";
  static constexpr const char* ACTION_SEND_MSG_TO_APP = "send_msg_to_app";
  static constexpr const char* ACTION_OPEN_TASK_DESC = "open_task_desc";
  static constexpr const char* on_received_play_status_changed = "on_received_play_status_changed";
  // Inbound actions.
  static constexpr const char* ACTION_SEND_INIT_DATA = "native_send_init_data";
  static constexpr const char* ACTION_SEND_MSG_FROM_APP = "send_msg_from_app";
  static constexpr const char* ACTION_SEND_MSG_FROM_APP_NEW = "send_msg_from_app_new";
  static constexpr const char* ACTION_SEND_ANSWER_FROM_APP = "send_answer_from_app";
  static constexpr const char* ACTION_SEND_REQUEST_DETAIL_FROM_APP = "send_request_detail_from_app";
  static constexpr const char* ACTION_SEND_NORMAL_ANSWER = "send_normal_answer";
  static constexpr const char* ACTION_SEND_BOTTOMTYPE_REQUEST_FROM_APP = "send_bottomtype_request_from_app";
  static constexpr const char* ACTION_SEND_UPVOTE_STATUS = "send_upvote_status";
  static constexpr const char* ACTION_SEND_PLAY_TEXT = "send_play_text";
  static constexpr const char* ACTION_SEND_ON_AUDIO_INPUT = "on_audio_input";
  static constexpr const char* ACTION_SEND_SWITCH_INPUT_MODE = "send_switch_input_mode";
  static constexpr const char* ACTION_SEND_MUTE_STATUS = "send_mute_status";
  static constexpr const char* ACTION_NOTIFY_CHAT_VISIBLE_CHANGED = "on_chat_visible_changed";
  static constexpr const char* ACTION_SEND_NETWORK_REACHABLE = "action_send_network_reachable";
  static constexpr const char* ACTION_UNITY_PAGE_ON_TOP_LAYER = "unity_page_on_top_layer";
  static constexpr const char* ACTION_SEND_CLOSE_TASK_DESC = "close_task_desc";
  static constexpr const char* ACTION_NOTIFY_MESSAGE_UNREAD_CHANGED = "on_message_unread_changed";
  static constexpr const char* ACTION_SEND_LOTTERY_ACTIVIT = "send_lottery_activit";
  static constexpr const char* ACTION_SEND_FREE_RADICAL_DETECTION_ACTIVIT = "send_free_radical_detection";
  static constexpr const char* ACTION_SEND_WEIGHT_LOSS_ACTIVIT = "send_weight_loss";
  static constexpr const char* ACTION_SEND_OPEN_PAGE_CALLBACK = "send_open_page_callback";
  // Card kinds.
  static constexpr const char* native_text = "text";
  static constexpr const char* native_image = "image";
  static constexpr const char* native_questionnaire = "questionnaire";
  static constexpr const char* native_task = "task";
  static constexpr const char* native_question = "question";
  static constexpr const char* native_healthScheme = "healthScheme";
  static constexpr const char* native_transferlabor = "transferlabor";
  static constexpr const char* implementation_scheme = "implementation_scheme";
  static constexpr const char* report_enter = "report_enter";
  static constexpr const char* disease_risk_assessment = "disease_risk_assessment";
  static constexpr const char* associate_inputs = "associate_inputs";
  static constexpr const char* today_topics = "today_topics";
  static constexpr const char* reminder = "reminder";
  static constexpr const char* daily_mood = "daily_mood";
  static constexpr const char* today_fortune = "today_fortune";
  // Host pages.
  static constexpr const char* login_page = "login_page";
  static constexpr const char* webView_page = "webView_page";
  static constexpr const char* task_list_page = "task_list_page";
  static constexpr const char* health_manager = "health_manager";
  static constexpr const char* question_list = "question_list";
  static constexpr const char* health_report = "health_report";
  static constexpr const char* open_message_center = "open_message_center";
  static constexpr const char* consultation_passage = "consultation_passage";
  static constexpr const char* today_fortune_dialog = "today_fortune_dialog";
  static constexpr const char* daily_mood_page = "daily_mood_page";
  static constexpr const char* reminder_mode_page = "reminder_mode_page";
  static constexpr const char* free_radical_detection = "free_radical_detection";
  static constexpr const char* weight_loss = "weight_loss";
  static constexpr const char* my_appoint_page = "my_appoint_page";
  static constexpr const char* healthManagerChat = "healthManagerChat";
  static constexpr const char* task_detail = "task_detail";
  static constexpr const char* switch_audio_statue = "switch_audio_statue";
  static constexpr const char* event_id = "event_id";

  inline static engine::Resettable<std::string> NO_LOGIN_TOKEN{std::string("noLoginToken")};
  // The current user's profile; empty until the first start-up data.
  inline static engine::Resettable<std::shared_ptr<UserInfo>> m_UserInfo{nullptr};
  inline static engine::Resettable<std::string> m_CurrentClothes{std::string()};

  std::string deviceId;
  std::map<std::string, std::string> UserInfoDic;
  bool isloadfirst = false;
  std::string tempUsertoken;
  bool isSendLoadingFinished = false;
  bool ispause = false;

  const std::string& UserToken() const { return userToken; }
  void UserToken(std::string value);
  const std::string& BaseUrl() const { return baseUrl; }
  // A non-empty address always ends in "/".
  void BaseUrl(std::string value);

  void ReceiveFromHost(std::string_view text);

  void SendGetInitdata();
  void SendLoadingFinished();
  void SendOpenNativePage(const std::string& pageName, const std::string& data);
  void SendControlNavigationBar(const std::string& data);
  void SendMsgToApp(const std::string& messageType, const std::string& data);
  // A "text" card that only informs: a new message id, every entry hidden, an empty health label.
  void SendNoticeCard(const std::string& content, const std::optional<std::string>& questionId);
  // Sends a "text" card given in the form it takes inside the envelope (its JSON text escaped
  // twice more), in consecutive parts: the same bytes as SendMsgToApp(native_text, card), without
  // escaping a long streamed card again for every chunk.
  void SendTextCardToApp(std::initializer_list<std::string_view> escapedCard);
  void SendOpenTaskDesc(const std::string& data);
  void SendPlayStatusChanged(const std::string& messageId, const std::string& playStatus);
  std::string SendMessage(const std::string& action, const std::string& data);
  void SendToAndroidHost(const std::string& text);
  std::string SendToIosHost(const std::string& text);

  void FirstLoadToDo();

  void GetLocalUserInfoData();
  void GetCurrentUserInfo(const std::optional<std::string>& userId);
  // Writes the current profile under `userId` and stores the map.
  void SaveLocalData(const std::string& userId);
  // Writes this profile under its own user id and stores the map; a profile that is no longer the
  // current one is saved as itself, never as the current one.
  void SaveLocalData(const UserInfo& profile);

  // The questions an envelope of the question and answer actions asks the conversation server,
  // in order; empty when the payload does not parse or asks nothing.
  static std::vector<HostQuestion> PlanQuestions(std::string_view action, std::string_view data);
  // The envelope with every token value replaced by "***", for the log (see TokenRedaction).
  static std::string RedactTokens(std::string_view text);

  void Awake() override;
  void OnApplicationPause(bool paused) override;

 private:
  void HandleInitData(const std::string& data);
  // Registers the token of a start-up payload as a log secret, before any line can hold it.
  void HideInitToken(const std::string& data);
  void HandleUpvote(const std::string& data);
  void HandleAudioInput(const std::string& data);
  void HandleSwitchInputMode(const std::string& data);
  void HandleNetworkReachable(const std::string& data);
  void HandleUnreadChanged(const std::string& data);
  void HandleQuestions(std::string_view action, const std::string& data);
  void SaveProfile(const std::string& userId, const UserInfo& profile);
  bool LoadStoredProfiles(std::string& json);
  void StoreProfiles(const std::string& json);
  void GoToBackground();
  void ReturnFromBackground();

  std::string userToken;
  std::string baseUrl;
  NativeData nativeData;
  NativeMessage nativeMessage;
  std::string textCardEnvelope;
};
