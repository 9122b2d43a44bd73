// Arbitrary bytes as the body of one backend reply, on a main scene built once and reset before
// every input, with a user logged in. The first byte picks the endpoint the reply answers (its low
// three bits) and whether the request was made for the current user (its top bit); the rest is the
// reply text, handed to the request path's reply step as the web request would hand it. Whatever
// the text, the assistant keeps a name, a reply for another user renames nobody, and a reply that
// does not read as its record fails with one log line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "FuzzScene.h"
#include "bridge/ProjectData.h"
#include "bridge/UserInfo.h"
#include "http/NetWorkMgr.h"
#include "platform/Log.h"
#include "screens/UIMgr.h"
#include "screens/UITopForms.h"

namespace {

using namespace HttpMessage;

constexpr const char* kUser = "fuzz-user";
constexpr const char* kName = "Vessa";

struct Harness {
  fuzz::FuzzScene scene{LoggedIn()};

  static fuzz::FuzzScene::Options LoggedIn() {
    fuzz::FuzzScene::Options options;
    options.loggedIn = true;
    return options;
  }
  size_t invalidLines = 0;

  Harness() {
    // Counts the reply step's failure lines on top of the scene's silent sink.
    engine::Log::SetSink([this](engine::LogLevel level, const std::string& line) {
      if (level == engine::LogLevel::Error && line.find("backend reply ") != std::string::npos) ++invalidLines;
    });
  }

  void Reply(unsigned kind, const std::string& text, const std::string& userId) {
    auto& n = *NetWorkMgr::Instance();
    switch (kind) {
      case 0: n.OnReply<GetVoiceConfCallBackMessage>(text, userId); break;
      case 1: n.OnReply<GetHealthMgeSchemeCallBackMessage>(text, userId); break;
      case 2: n.OnReply<GetTodayRecommendCallBackMessage>(text, userId); break;
      case 3: n.OnReply<QueryVirtualHumanCallBackMessage>(text, userId); break;
      case 4: n.OnReply<UpdateVirtualHumanCallBackMessage>(text, userId); break;
      case 5: n.OnReply<GetPhysicalExamInfoCallBackMessage>(text, userId); break;
      default: n.OnReply<GetHealthManagerCallBackMessage>(text, userId); break;
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static Harness harness;
  if (size == 0) return 0;
  const bool log = fuzz::FuzzScene::LogFor(size);
  harness.scene.Begin(log);
  auto profile = std::make_shared<UserInfo>(kUser, kName, std::nullopt, std::nullopt);
  ProjectData::m_UserInfo = profile;
  if (auto* ui = UIMgr::Instance()) ui->HideTusi();
  UITopForms::m_InAuditClickType = InAuditClickType::None;
  harness.invalidLines = 0;

  const unsigned kind = bytes[0] & 0x07;
  const bool currentUser = (bytes[0] & 0x80) == 0;
  const std::string text(reinterpret_cast<const char*>(bytes) + 1, size - 1);
  harness.Reply(kind, text, currentUser ? kUser : "someone-else");

  const auto& name = profile->UserName();
  if (!name || name->empty()) std::abort();
  if (!currentUser && *name != kName) std::abort();
  if (harness.invalidLines > 1) std::abort();
  harness.scene.End();
  return 0;
}
