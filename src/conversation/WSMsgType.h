// The kinds of conversation messages, in both directions.
#pragma once

struct WSMsgType {
  static constexpr int CONNECT = 1;
  static constexpr int SEND = 2;
  static constexpr int RECEIVE = 3;
  static constexpr int KEEP_ALIVE = 4;
  static constexpr int MSG_GUIDE = 6;
  static constexpr int SEND_ACK = 7;
  static constexpr int TIME_GUIDE_FINISH = 9;
  static constexpr int USER_STATUS_SEND = 11;
  static constexpr int SILENT_GUIDE_CARD = 13;
  static constexpr int SILENT_GUIDE = 14;
  static constexpr int SILENT_GUIDE_CONTENT = 15;
};
