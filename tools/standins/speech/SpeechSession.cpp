#include "SpeechSession.h"

#include <boost/asio/post.hpp>
#include <boost/json.hpp>

#include <algorithm>
#include <cstdio>
#include <variant>

#include "AnswerFrame.h"
#include "RequestFrame.h"

namespace standins::speech {

namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
namespace net = boost::asio;

namespace {
// A request frame is a few kilobytes at most; anything far larger is refused by the socket itself.
constexpr std::size_t kMaxFrame = 1u << 20;
}  // namespace

SpeechSession::SpeechSession(net::ip::tcp::socket socket, Settings& settings)
    : settings_(settings), requestTimer_(socket.get_executor()) {
  char sid[32];
  std::snprintf(sid, sizeof sid, "tts%08llx@standin", static_cast<unsigned long long>(++settings_.lastSid));
  sid_ = sid;
  // Frames go out as they are made: without this the last small frame of an answer waits for the
  // client's delayed acknowledgement of the one before.
  boost::system::error_code ignored;
  socket.set_option(net::ip::tcp::no_delay(true), ignored);
  tcp_.emplace(std::move(socket));
}

void SpeechSession::Start() {
  tcp_->expires_after(kRequestTimeout);
  http::async_read(*tcp_, buffer_, upgrade_, beast::bind_front_handler(&SpeechSession::OnUpgradeRequest, shared_from_this()));
}

void SpeechSession::Abort() {
  ended_ = true;
  *listening_ = false;
  requestTimer_.cancel();
  beast::error_code ignored;
  if (ws_) {
    beast::get_lowest_layer(*ws_).socket().close(ignored);
  } else if (tcp_) {
    tcp_->socket().close(ignored);
  }
}

void SpeechSession::Log(const std::string& line) const {
  if (settings_.log) settings_.log(sid_ + ": " + line);
}

void SpeechSession::OnUpgradeRequest(beast::error_code ec, std::size_t) {
  if (ec) {
    if (ec != http::error::end_of_stream) Log("no upgrade request: " + ec.message());
    return;
  }
  const std::string target(upgrade_.target());
  const std::string path = target.substr(0, target.find('?'));
  if (path != settings_.path) {
    Refuse(http::status::not_found, "no Route matched with those values", "unknown path " + path);
    return;
  }
  const auto host = upgrade_.find(http::field::host);
  const std::string hostHeader = host == upgrade_.end() ? std::string() : std::string(host->value());
  const GatewayCheck::Verdict verdict = settings_.gateway.Check(target, hostHeader, settings_.clock());
  if (verdict.status != 0) {
    Refuse(static_cast<http::status>(verdict.status), verdict.message, verdict.reason);
    return;
  }
  if (!websocket::is_upgrade(upgrade_)) {
    Refuse(http::status::bad_request, "a WebSocket upgrade is required", "not a WebSocket upgrade");
    return;
  }
  tcp_->expires_never();
  ws_.emplace(std::move(*tcp_));
  tcp_.reset();
  websocket::stream_base::timeout timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
  timeouts.idle_timeout = kIdleTimeout;
  timeouts.keep_alive_pings = false;
  ws_->set_option(timeouts);
  ws_->read_message_max(kMaxFrame);
  ws_->async_accept(upgrade_, beast::bind_front_handler(&SpeechSession::OnAccept, shared_from_this()));
}

void SpeechSession::Refuse(http::status status, const std::string& message, const std::string& reason) {
  Log("handshake refused with " + std::to_string(static_cast<unsigned>(status)) + ": " + reason);
  refusal_ = {status, upgrade_.version()};
  refusal_.set(http::field::content_type, "application/json; charset=utf-8");
  refusal_.body() = boost::json::serialize(boost::json::object{{"message", message}});
  refusal_.keep_alive(false);
  refusal_.prepare_payload();
  http::async_write(*tcp_, refusal_, beast::bind_front_handler(&SpeechSession::OnRefusalWritten, shared_from_this()));
}

void SpeechSession::OnRefusalWritten(beast::error_code, std::size_t) {
  beast::error_code ignored;
  tcp_->socket().shutdown(net::ip::tcp::socket::shutdown_send, ignored);
  tcp_->close();
}

void SpeechSession::OnAccept(beast::error_code ec) {
  if (ec) {
    Log("WebSocket handshake failed: " + ec.message());
    return;
  }
  Log("connected");
  requestTimer_.expires_after(kRequestTimeout);
  requestTimer_.async_wait(beast::bind_front_handler(&SpeechSession::OnRequestTimeout, shared_from_this()));
  ReadFrame();
}

void SpeechSession::ReadFrame() {
  ws_->async_read(buffer_, beast::bind_front_handler(&SpeechSession::OnFrame, shared_from_this()));
}

void SpeechSession::OnFrame(beast::error_code ec, std::size_t) {
  if (ec) {
    // The client's close (after the last frame, or early), a reset, or the idle timeout.
    const bool early = requested_ && !answered_ && !closeAfterWrites_ && !ended_;
    *listening_ = false;
    requestTimer_.cancel();
    if (ec == websocket::error::closed) {
      Log(closeAfterWrites_ ? "closed after the error answer"
          : early           ? "closed by the client before the last frame"
                            : "closed by the client");
    } else if (!ended_) {
      Log("connection ended: " + ec.message());
    }
    ended_ = true;
    return;
  }
  std::string frame = beast::buffers_to_string(buffer_.data());
  const bool binary = ws_->got_binary();
  buffer_.consume(buffer_.size());
  if (requested_) {
    Log("frame after the request ignored");
  } else if (binary) {
    requested_ = true;
    requestTimer_.cancel();
    SendError(RequestFrame::kBadJson, "parse request json error");
  } else {
    requested_ = true;
    requestTimer_.cancel();
    TakeRequest(frame);
  }
  ReadFrame();
}

void SpeechSession::OnRequestTimeout(beast::error_code ec) {
  if (ec || requested_ || ended_) return;
  requested_ = true;
  SendError(kReadTimeoutCode, "read data timeout");
}

void SpeechSession::TakeRequest(const std::string& frame) {
  auto parsed = RequestFrame::Parse(frame, settings_.appId);
  if (auto* refusal = std::get_if<RequestFrame::Refusal>(&parsed)) {
    SendError(refusal->code, refusal->message);
    return;
  }
  auto& request = std::get<RequestFrame::Request>(parsed);
  // The log shows the start of the text, cut at a character boundary.
  size_t shown = std::min<size_t>(request.text.size(), 90);
  while (shown < request.text.size() && (static_cast<unsigned char>(request.text[shown]) & 0xC0) == 0x80) --shown;
  Log("speaking \"" + request.text.substr(0, shown) + (shown < request.text.size() ? "...\"" : "\"") + " (" +
      std::to_string(request.text.size()) + " bytes) for voice " + request.vcn);
  StreamingSynthesizer::Job job;
  job.text = std::move(request.text);
  job.prosody = {request.speed, request.pitch, request.volume};
  auto self = shared_from_this();
  const auto executor = ws_->get_executor();
  job.piece = [self, executor, listening = listening_](std::vector<int16_t> pcm, size_t textBytes) {
    if (!*listening) return false;
    net::post(executor, [self, pcm = std::move(pcm), textBytes] {
      self->Send(AnswerFrame::Audio(self->sid_, pcm, AnswerFrame::kMoreToCome, textBytes));
    });
    return true;
  };
  job.done = [self, executor](StreamingSynthesizer::Job::End end, std::vector<int16_t> tail, size_t textBytes,
                              std::string error) {
    // A stopped job says nothing more: its connection is gone or about to be closed.
    if (end == StreamingSynthesizer::Job::End::Stopped) return;
    net::post(executor, [self, end, tail = std::move(tail), textBytes, error = std::move(error)] {
      if (end == StreamingSynthesizer::Job::End::Failed) {
        self->Log("synthesis failed: " + error);
        self->SendError(kEngineErrorCode, "engine error");
        return;
      }
      self->answered_ = true;
      self->Send(AnswerFrame::Audio(self->sid_, tail, AnswerFrame::kLast, textBytes));
    });
  };
  settings_.synthesizer->Submit(std::move(job));
}

void SpeechSession::SendError(int code, const std::string& message) {
  Log("error " + std::to_string(code) + ": " + message);
  // The error frame goes out first; WriteNext closes after it.
  closeAfterWrites_ = true;
  *listening_ = false;
  Send(AnswerFrame::Error(sid_, code, message));
}

void SpeechSession::Send(std::string frame) {
  if (ended_ || !ws_) return;
  writes_.push_back(std::move(frame));
  if (!writing_) WriteNext();
}

void SpeechSession::WriteNext() {
  if (writes_.empty()) {
    if (closeAfterWrites_) CloseNow();
    return;
  }
  writing_ = true;
  ws_->text(true);
  ws_->async_write(net::buffer(writes_.front()), beast::bind_front_handler(&SpeechSession::OnWritten, shared_from_this()));
}

void SpeechSession::OnWritten(beast::error_code ec, std::size_t) {
  writing_ = false;
  writes_.pop_front();
  if (ec) {
    if (!ended_) Log("write failed: " + ec.message());
    ended_ = true;
    *listening_ = false;
    writes_.clear();
    return;
  }
  WriteNext();
}

void SpeechSession::CloseNow() {
  if (ended_ || writing_) return;
  if (!writes_.empty()) return;
  ended_ = true;
  ws_->async_close(websocket::close_code::normal, beast::bind_front_handler(&SpeechSession::OnClosed, shared_from_this()));
}

void SpeechSession::OnClosed(beast::error_code) {}

}  // namespace standins::speech
