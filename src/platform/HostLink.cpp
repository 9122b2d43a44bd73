#include "platform/HostLink.h"

#include <exception>

#include "platform/ResetList.h"

namespace engine {
namespace {
Resettable<HostLink::Sender> g_sender{HostLink::Sender{}};
}

void HostLink::SetSender(Sender sender) { g_sender = std::move(sender); }

bool HostLink::Send(const std::string& text, std::string* error) {
  const Sender& sender = g_sender.get();
  if (!sender) {
    if (error) *error = "no host app is attached";
    return false;
  }
  try {
    sender(text);
    return true;
  } catch (const std::exception& ex) {
    if (error) *error = ex.what();
  } catch (...) {
    if (error) *error = "the host call failed";
  }
  return false;
}

}  // namespace engine
