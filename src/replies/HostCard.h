// One card for the host's conversation list as a card conversion gives it: the card kind, the
// record's JSON text, the card's message id and the text spoken with it (none for a silent card).
// Plain data; any thread.
#pragma once

#include <optional>
#include <string>

#include "bridge/ParToNativeData.h"
#include "foundation/CommonMethod.h"
#include "platform/json/JsonWriter.h"

struct HostCard {
  std::string messageType;
  std::string data;
  std::string messageId;
  std::optional<std::string> spoken;

  // The flags most cards carry: detail and health-label entries hidden, like and play shown.
  static void SetStandardFlags(ParToNativeData& card);

  // Gives `card` a new message id and takes it as a card of this kind.
  template <class Card>
  static HostCard Of(const char* messageType, Card& card, std::optional<std::string> spoken) {
    card.messageId = Tool::Util::CommonMethod::GetUUID();
    return HostCard{messageType, engine::JsonWriter::Write(card), *card.messageId, std::move(spoken)};
  }
};
