// What the chat bubble is used for now; each use closes by its own rule.
#pragma once

enum class ChatUIUsedType { None = 0, UseWelcomeSpeech = 1, UseFirstGuideSpeech = 2, SilentText = 3 };
