// One client connection of the conversation stand-in: the WebSocket handshake (any path; a "token"
// query parameter, when the address carries one, must not be empty), the read loop that hands each
// text frame to the hub, and one write queue so frames leave in the order they were sent.
// Server thread only.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

namespace standins {

class ConversationHub;

class ConversationSession : public std::enable_shared_from_this<ConversationSession> {
 public:
  ConversationSession(boost::asio::ip::tcp::socket socket, int number, ConversationHub& hub);

  // Runs the handshake and the read loop on the socket's executor.
  void Start();
  // Queues one text frame; dropped once the connection is closing.
  void Send(std::string text);
  // Ends the connection with a close frame.
  void Close();

  int number() const { return number_; }
  const std::string& userId() const { return userId_; }
  void userId(std::string id) { userId_ = std::move(id); }

 private:
  boost::asio::awaitable<void> Run();
  void WriteNext();

  boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
  int number_;
  ConversationHub& hub_;
  std::string userId_;
  std::deque<std::string> queue_;
  bool open_ = false;
  bool writing_ = false;
  bool closing_ = false;
};

}  // namespace standins
