#include "BackendEndpoints.h"

#include <boost/json.hpp>

#include <algorithm>
#include <cctype>
#include <optional>

namespace standins {
namespace {

namespace json = boost::json;

enum class Endpoint { VoiceConf, SchemeState, TodayTopics, QueryName, UpdateName, ExamBooking, HealthManager };

struct Route {
  std::string_view path;
  std::string_view method;
  std::vector<std::string_view> headers;  // all required
  Endpoint endpoint;
};

const std::vector<Route>& Routes() {
  static const std::vector<Route> routes = {
      {"/information/app/v1/accountInfo/getXfConfigParam", "POST", {"deviceId"}, Endpoint::VoiceConf},
      {"/scheme/app/v1/status/checkStatus", "GET", {"requestId", "userToken", "deviceId"}, Endpoint::SchemeState},
      {"/cooperation/app/userStatus/queryTopicCard", "GET", {"userToken", "deviceId"}, Endpoint::TodayTopics},
      {"/cooperation/app/userStatus/queryVirtualHuman", "GET", {"userToken", "deviceId"}, Endpoint::QueryName},
      {"/cooperation/app/userStatus/updateVirtualHuman", "POST", {"userToken", "Content-Type", "deviceId"},
       Endpoint::UpdateName},
      {"/cooperation/app/userStatus/queryCheckupAppointment", "GET", {"userToken", "deviceId"},
       Endpoint::ExamBooking},
      {"/user/app/v1/im/getHealthManager", "POST", {"userToken", "deviceId"}, Endpoint::HealthManager},
  };
  return routes;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::optional<std::string_view> Header(const BackendEndpoints::Request& request, std::string_view name) {
  for (const auto& [key, value] : request.headers) {
    if (EqualsIgnoringCase(key, name)) return std::string_view(value);
  }
  return std::nullopt;
}

std::string Envelope(int code, std::string_view msg, json::value data) {
  return json::serialize(json::object{{"code", code}, {"msg", msg}, {"data", std::move(data)}});
}

BackendEndpoints::Reply Success(json::value data) { return {200, 0, Envelope(0, "success", std::move(data)), {}}; }

BackendEndpoints::Reply Refusal(std::string_view msg) {
  return {200, BackendEndpoints::kRefused, Envelope(BackendEndpoints::kRefused, msg, nullptr), {}};
}

BackendEndpoints::Reply HttpError(unsigned status, std::string_view msg) {
  return {status, static_cast<int>(status), Envelope(static_cast<int>(status), msg, nullptr), {}};
}

// What the request's headers lack, or "" when they are all there and well formed.
std::string HeaderFault(const BackendEndpoints::Request& request, const Route& route) {
  for (const auto name : route.headers) {
    const auto value = Header(request, name);
    if (!value) return "missing header " + std::string(name);
    if (name == "userToken" && value->empty()) return "userToken is empty: log in first";
    if (name == "requestId" &&
        (value->size() != 8 || !std::all_of(value->begin(), value->end(), [](char c) { return c >= '0' && c <= '9'; }) ||
         value->front() == '0')) {
      return "requestId must be an eight-digit number";
    }
    if (name == "Content-Type") {
      const std::string_view type = value->substr(0, value->find(';'));
      if (!EqualsIgnoringCase(type, "application/json")) return "Content-Type must be application/json";
    }
  }
  return {};
}

// The new name a rename body carries, or nullopt when the body is no {"virtualHumanName": text}.
std::optional<std::string> NameFromBody(std::string_view body) {
  boost::system::error_code error;
  const json::value parsed = json::parse(body, error);
  if (error || !parsed.is_object()) return std::nullopt;
  const auto* name = parsed.as_object().if_contains("virtualHumanName");
  if (!name || !name->is_string()) return std::nullopt;
  return std::string(name->as_string());
}

}  // namespace

BackendEndpoints::BackendEndpoints(VoiceAccount account, std::string assistantName)
    : account_(std::move(account)), assistantName_(std::move(assistantName)) {}

const std::vector<std::string>& BackendEndpoints::Topics() {
  static const std::vector<std::string> topics = {"如何改善睡眠质量？", "高血压患者日常饮食要注意什么？",
                                                  "每天运动多长时间比较合适？"};
  return topics;
}

std::string BackendEndpoints::assistantName() const {
  std::lock_guard lock(mutex_);
  return assistantName_;
}

BackendEndpoints::Reply BackendEndpoints::Answer(const Request& request) {
  if (failing()) return HttpError(500, "internal server error");
  const std::string_view path = std::string_view(request.target).substr(0, request.target.find('?'));
  const auto route = std::find_if(Routes().begin(), Routes().end(), [&](const Route& r) { return r.path == path; });
  if (route == Routes().end()) return HttpError(404, "no such endpoint: " + std::string(path));
  if (request.method != route->method) {
    Reply reply = HttpError(405, "method not allowed: use " + std::string(route->method));
    reply.allow = route->method;
    return reply;
  }
  if (const std::string fault = HeaderFault(request, *route); !fault.empty()) return Refusal(fault);

  switch (route->endpoint) {
    case Endpoint::VoiceConf:
      return Success(json::object{{"vcn", account_.vcn},
                                  {"APPID", account_.appId},
                                  {"APISecret", account_.apiSecret},
                                  {"APIKey", account_.apiKey}});
    case Endpoint::SchemeState:
      return Success(
          json::object{{"userTaskStatusDTO", json::object{{"statusFlag", true}, {"tip", ""}, {"remindType", 0}}}});
    case Endpoint::TodayTopics: {
      json::array topics;
      for (const auto& topic : Topics()) topics.emplace_back(topic);
      return Success(json::object{{"pushFlag", true}, {"topicList", std::move(topics)}});
    }
    case Endpoint::QueryName:
      return Success(json::object{{"virtualHumanName", assistantName()}});
    case Endpoint::UpdateName: {
      auto name = NameFromBody(request.body);
      if (!name) return Refusal("the body must be {\"virtualHumanName\": text}");
      std::lock_guard lock(mutex_);
      assistantName_ = std::move(*name);
      return Success(nullptr);
    }
    case Endpoint::ExamBooking:
      return Success(json::object{{"reservationId", "TJ20261228083001"},
                                  {"content", "体检预约：12月28日 08:30，市第一人民医院体检中心，请空腹前往。"}});
    case Endpoint::HealthManager:
      return Success(nullptr);
  }
  return HttpError(500, "internal server error");
}

}  // namespace standins
