#include "http/UpdateVirtualHumanMessage.h"

#include "platform/json/JsonWriter.h"

namespace HttpMessage {

UpdateVirtualHumanMessage::UpdateVirtualHumanMessage(std::string name)
    : BaseHttpMessage(HttpMethodType::Post, "cooperation/app/userStatus/updateVirtualHuman",
                      {Header::UserToken, Header::JsonContentType, Header::DeviceId}) {
  body.virtualHumanName = std::move(name);
}

std::string UpdateVirtualHumanMessage::ToBodyString() const { return engine::JsonWriter::Write(body); }

}  // namespace HttpMessage
