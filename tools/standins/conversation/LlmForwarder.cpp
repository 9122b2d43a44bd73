#include "LlmForwarder.h"

#include <chrono>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/json.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include "SseReader.h"

namespace standins {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace json = boost::json;
using asio::ip::tcp;

namespace {

constexpr auto kConnectTime = std::chrono::seconds(10);
// A local model may think for a while before its first token, and between tokens.
constexpr auto kReadTime = std::chrono::seconds(120);
constexpr size_t kMaxErrorBody = 300;

// The "error" member of an event, as a short text, or "".
std::string EventError(const json::object& event) {
  const auto* error = event.if_contains("error");
  if (!error) return {};
  if (error->is_object()) {
    if (const auto* message = error->as_object().if_contains("message"); message && message->is_string()) {
      return std::string(message->as_string());
    }
  }
  return json::serialize(*error).substr(0, kMaxErrorBody);
}

}  // namespace

LlmForwarder::LlmForwarder(asio::io_context& io, Settings settings) : io_(io), settings_(std::move(settings)) {}

const std::string& LlmForwarder::SystemPrompt() {
  static const std::string prompt =
      "你是健康助手Vessa，一位温和、专业的健康管理顾问。请用简体中文回答用户关于睡眠、饮食、运动、"
      "血压等日常健康的问题，语气亲切，回答简洁，控制在三到五句话，使用中文全角标点。"
      "不做诊断，不开药方；遇到严重或紧急的症状，提醒用户及时就医。";
  return prompt;
}

std::string LlmForwarder::RequestBody(const std::string& question) const {
  json::object body{{"model", settings_.model},
                    {"stream", true},
                    {"messages", json::array{json::object{{"role", "system"}, {"content", SystemPrompt()}},
                                             json::object{{"role", "user"}, {"content", question}}}}};
  return json::serialize(body);
}

std::string LlmForwarder::SafeUrl() const {
  auto parsed = boost::urls::parse_uri(settings_.url);
  if (!parsed) return "(an address that is not a URL)";
  boost::urls::url url(*parsed);
  url.remove_userinfo();
  url.remove_query();
  return std::string(url.buffer());
}

bool LlmForwarder::ParseUrl(Target& target, std::string& error) const {
  auto parsed = boost::urls::parse_uri(settings_.url);
  if (!parsed) {
    error = "the language-model address is not a URL";
    return false;
  }
  if (parsed->scheme() != "http") {
    error = "the language-model address must start with http://";
    return false;
  }
  target.host = parsed->host_address();  // an IPv6 address without its brackets
  target.hostHeader = std::string(parsed->encoded_host_and_port());
  target.port = parsed->has_port() ? std::string(parsed->port()) : "80";
  std::string path(parsed->encoded_path());
  while (!path.empty() && path.back() == '/') path.pop_back();
  if (path.empty()) path = "/v1";
  if (path.size() >= 3 && path.compare(path.size() - 3, 3, "/v1") == 0) path += "/chat/completions";
  if (parsed->has_query()) path += "?" + std::string(parsed->encoded_query());
  target.path = path;
  if (target.host.empty()) {
    error = "the language-model address has no host";
    return false;
  }
  return true;
}

asio::awaitable<std::string> LlmForwarder::Ask(std::string question, Delta onDelta) {
  Target target;
  std::string error;
  if (!ParseUrl(target, error)) co_return error;

  const auto token = asio::as_tuple(asio::use_awaitable);
  tcp::resolver resolver(io_);
  auto [resolveError, endpoints] = co_await resolver.async_resolve(target.host, target.port, token);
  if (resolveError) co_return "cannot resolve the host: " + resolveError.message();

  beast::tcp_stream stream(io_);
  active_.insert(&stream);
  struct Forget {
    std::set<beast::tcp_stream*>& set;
    beast::tcp_stream* stream;
    ~Forget() { set.erase(stream); }
  } forget{active_, &stream};

  stream.expires_after(kConnectTime);
  auto [connectError, endpoint] = co_await stream.async_connect(endpoints, token);
  if (connectError) co_return "cannot connect: " + connectError.message();

  http::request<http::string_body> request{http::verb::post, target.path, 11};
  request.set(http::field::host, target.hostHeader);
  request.set(http::field::content_type, "application/json");
  request.set(http::field::accept, "text/event-stream");
  request.set(http::field::user_agent, "vessa-convd");
  if (!settings_.apiKey.empty()) request.set(http::field::authorization, "Bearer " + settings_.apiKey);
  request.body() = RequestBody(question);
  request.prepare_payload();
  stream.expires_after(kReadTime);
  auto [writeError, written] = co_await http::async_write(stream, request, token);
  if (writeError) co_return "cannot send the request: " + writeError.message();

  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(boost::none);
  auto [headerError, headerBytes] = co_await http::async_read_header(stream, buffer, parser, token);
  if (headerError) co_return "no answer: " + headerError.message();
  const unsigned status = parser.get().result_int();

  SseReader events;
  std::string errorBody;
  bool done = false;
  while (!parser.is_done() && !done) {
    stream.expires_after(kReadTime);
    auto [readError, bytes] = co_await http::async_read_some(stream, buffer, parser, token);
    if (readError == http::error::need_buffer) readError = {};
    if (readError) co_return "the answer broke off: " + readError.message();
    std::string body = std::move(parser.get().body());
    parser.get().body().clear();
    if (status != 200) {
      errorBody.append(body.substr(0, kMaxErrorBody - std::min(errorBody.size(), kMaxErrorBody)));
      continue;
    }
    for (const auto& data : events.Feed(body)) {
      if (data == "[DONE]") {
        done = true;
        break;
      }
      boost::system::error_code parseError;
      auto value = json::parse(data, parseError);
      if (parseError || !value.is_object()) co_return "an event that is not a JSON object";
      const auto& event = value.as_object();
      if (auto message = EventError(event); !message.empty()) co_return "the model reported: " + message;
      const auto* choices = event.if_contains("choices");
      if (!choices || !choices->is_array() || choices->as_array().empty()) continue;
      const auto* choice = choices->as_array()[0].if_object();
      const auto* delta = choice ? choice->if_contains("delta") : nullptr;
      const auto* content = delta && delta->is_object() ? delta->as_object().if_contains("content") : nullptr;
      if (content && content->is_string() && !content->as_string().empty()) {
        onDelta(std::string(content->as_string()));
      }
    }
  }
  if (status != 200) co_return "status " + std::to_string(status) + (errorBody.empty() ? "" : ": " + errorBody);
  beast::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
  // A stream that ends without "[DONE]" still ended: some servers close after the last event.
  co_return "";
}

void LlmForwarder::CancelAll() {
  for (auto* stream : active_) {
    beast::error_code ignored;
    stream->socket().close(ignored);
  }
}

}  // namespace standins
