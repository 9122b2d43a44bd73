// One connection to the speech stand-in, on the service's I/O thread: the HTTP upgrade request is
// read and put to the gateway's check (an unknown path is refused with 404, a bad signature with
// 401, a date too far off with 403, a request that is no upgrade with 400); then the one request
// frame is read within 10 s and checked, and the text goes to the synthesis worker, whose pieces
// go out as audio frames of status 1 as they come and a last one of status 2; a bad frame is
// answered with an error frame and a close. The client closes after the last frame; a connection
// idle for 15 s is closed by the service. Frames after the request are ignored. Every member runs on
// the I/O thread; the worker reaches the session only by posting to it.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "GatewayCheck.h"
#include "StreamingSynthesizer.h"

namespace standins::speech {

class SpeechSession : public std::enable_shared_from_this<SpeechSession> {
 public:
  // What every session of one service shares; outlives them all.
  struct Settings {
    std::string path;
    std::string appId;
    GatewayCheck gateway;
    std::function<std::chrono::system_clock::time_point()> clock;
    std::function<void(const std::string&)> log;
    StreamingSynthesizer* synthesizer = nullptr;
    std::atomic<uint64_t> lastSid{0};
  };

  static constexpr std::chrono::seconds kRequestTimeout{10};
  static constexpr std::chrono::seconds kIdleTimeout{15};
  static constexpr int kReadTimeoutCode = 10200;   // "read data timeout"
  static constexpr int kEngineErrorCode = 10700;   // "engine error": synthesis failed

  SpeechSession(boost::asio::ip::tcp::socket socket, Settings& settings);

  void Start();
  // Ends the connection at once (the service stops).
  void Abort();

 private:
  using Stream = boost::beast::websocket::stream<boost::beast::tcp_stream>;

  void OnUpgradeRequest(boost::beast::error_code ec, std::size_t);
  void Refuse(boost::beast::http::status status, const std::string& message, const std::string& reason);
  void OnRefusalWritten(boost::beast::error_code ec, std::size_t);
  void OnAccept(boost::beast::error_code ec);
  void ReadFrame();
  void OnFrame(boost::beast::error_code ec, std::size_t);
  void OnRequestTimeout(boost::beast::error_code ec);
  void TakeRequest(const std::string& frame);
  void SendError(int code, const std::string& message);
  void Send(std::string frame);
  void WriteNext();
  void OnWritten(boost::beast::error_code ec, std::size_t);
  void CloseNow();
  void OnClosed(boost::beast::error_code ec);
  void Log(const std::string& line) const;

  Settings& settings_;
  std::optional<boost::beast::tcp_stream> tcp_;
  std::optional<Stream> ws_;
  boost::beast::flat_buffer buffer_;
  boost::beast::http::request<boost::beast::http::string_body> upgrade_;
  boost::beast::http::response<boost::beast::http::string_body> refusal_;
  boost::asio::steady_timer requestTimer_;
  std::string sid_;
  bool requested_ = false;
  // The last audio frame is on its way.
  bool answered_ = false;
  // The connection is over for this side: frames still to be written are dropped.
  bool ended_ = false;
  bool closeAfterWrites_ = false;
  std::deque<std::string> writes_;
  bool writing_ = false;
  // Read by the synthesis worker: while true, someone still listens to the audio.
  std::shared_ptr<std::atomic<bool>> listening_ = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace standins::speech
