#include "bridge/UserInfo.h"

#include "bridge/ProjectData.h"

void UserInfo::UserName(std::optional<std::string> value) { Change(userName, std::move(value)); }
void UserInfo::ClothName(std::optional<std::string> value) { Change(clothName, std::move(value)); }
void UserInfo::VoiceStyle(std::optional<std::string> value) { Change(voiceStyle, std::move(value)); }

void UserInfo::Change(std::optional<std::string>& field, std::optional<std::string> value) {
  if (field == value) return;
  field = std::move(value);
  if (auto* data = ProjectData::Instance()) data->SaveLocalData(userId.value_or(""));
}
