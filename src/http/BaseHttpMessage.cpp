#include "http/BaseHttpMessage.h"

#include "bridge/ProjectData.h"
#include "platform/Random.h"

namespace HttpMessage {

int BaseHttpMessage::NewRequestId() {
  return engine::Random::Range(10000000, 99999998);
}

BaseHttpMessage::BaseHttpMessage(HttpMethodType method, std::string path, std::initializer_list<Header> fields)
    : methodType(method), _path(std::move(path)) {
  const auto* data = ProjectData::Instance();
  for (Header field : fields) {
    switch (field) {
      case Header::RequestId:
        headers.emplace_back("requestId", std::to_string(NewRequestId()));
        break;
      case Header::UserToken:
        headers.emplace_back("userToken", data ? data->UserToken() : std::string());
        break;
      case Header::DeviceId:
        headers.emplace_back("deviceId", data ? data->deviceId : std::string());
        break;
      case Header::JsonContentType:
        headers.emplace_back("Content-Type", "application/json");
        break;
    }
  }
}

}  // namespace HttpMessage
