// The product's part of a host's configuration: the speech-service account and the web addresses
// of the maker's feedback and store pages. The runtime keeps it and the main scene hands each
// component its share. A value that was not configured is empty.
#pragma once

#include <string>

namespace host {

struct ProductSettings {
  std::string ttsUrl;
  std::string ttsAppId;
  std::string ttsApiKey;
  std::string ttsApiSecret;
  std::string feedbackUrl;
  std::string storeUrl;
};

}  // namespace host
