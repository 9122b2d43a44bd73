// The assistant's settings for one user (name, outfit, voice style), kept per user on the device.
// Setting a field to a new value saves this profile under its own user id at once, whether or not
// it is still the current one; an older copy of the current user's profile passes the change on to
// the current copy, which saves it. Main thread only.
#pragma once

#include <optional>
#include <string>

#include <boost/describe.hpp>

#include "platform/json/JsonNames.h"

class UserInfo {
 public:
  UserInfo() = default;
  UserInfo(std::optional<std::string> userId, std::optional<std::string> userName,
           std::optional<std::string> clothName, std::optional<std::string> voiceStyle)
      : userId(std::move(userId)),
        userName(std::move(userName)),
        clothName(std::move(clothName)),
        voiceStyle(std::move(voiceStyle)) {}

  const std::optional<std::string>& UserId() const { return userId; }
  // Only stores the id; never saves.
  void UserId(std::optional<std::string> value) { userId = std::move(value); }
  const std::optional<std::string>& UserName() const { return userName; }
  void UserName(std::optional<std::string> value);
  const std::optional<std::string>& ClothName() const { return clothName; }
  void ClothName(std::optional<std::string> value);
  const std::optional<std::string>& VoiceStyle() const { return voiceStyle; }
  void VoiceStyle(std::optional<std::string> value);

 private:
  using Field = std::optional<std::string> UserInfo::*;
  void Change(Field field, std::optional<std::string> value);

  std::optional<std::string> userId;
  std::optional<std::string> userName;
  std::optional<std::string> clothName;
  std::optional<std::string> voiceStyle;

  BOOST_DESCRIBE_CLASS(UserInfo, (), (), (), (userId, userName, clothName, voiceStyle))
};

template <>
struct engine::JsonNames<UserInfo> {
  static constexpr bool caseInsensitive = true;
  static constexpr engine::JsonName names[] = {
      {"userId", "UserId"}, {"userName", "UserName"}, {"clothName", "ClothName"}, {"voiceStyle", "VoiceStyle"}};
};
