// What a change of the user token means for the conversation.
#pragma once

enum class TokenState { NotLog = 0, ToConnectWs = 1, BreakConnectWs = 2 };
