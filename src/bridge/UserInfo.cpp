#include "bridge/UserInfo.h"

#include "bridge/ProjectData.h"

void UserInfo::UserName(std::optional<std::string> value) { Change(&UserInfo::userName, std::move(value)); }
void UserInfo::ClothName(std::optional<std::string> value) { Change(&UserInfo::clothName, std::move(value)); }
void UserInfo::VoiceStyle(std::optional<std::string> value) { Change(&UserInfo::voiceStyle, std::move(value)); }

void UserInfo::Change(Field field, std::optional<std::string> value) {
  if (this->*field == value) return;
  this->*field = std::move(value);
  auto* data = ProjectData::Instance();
  if (!data) return;
  // An older copy of the current user's profile (kept by a caller across a new start-up message)
  // hands the change to the current copy, so the stored entry holds both copies' changes.
  const auto& current = ProjectData::m_UserInfo.get();
  if (current && current.get() != this && current->userId.value_or("") == userId.value_or("")) {
    current->Change(field, this->*field);
    return;
  }
  data->SaveLocalData(*this);
}
