// A scriptable WebSocket server on 127.0.0.1 (ephemeral port, ws:// or wss:// with a given
// certificate) running on its own thread, for tests of WebSocket clients. It records every handshake
// request, received frame and connection ending; it can refuse or stall handshakes, answer frames
// through a responder (or stop answering), stop reading, push frames and close a connection with a
// code.
// Every member may be called from any thread; the handshake check and the responder run on the
// server's thread. Connections are numbered 1, 2, ... in the order they are accepted.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/PumpUntil.h"
#include "support/TestCertificateAuthority.h"

namespace test {

class LoopbackWebSocketServer {
 public:
  struct Frame {
    int connection = 0;
    std::string data;
    bool binary = false;
  };
  struct Handshake {
    int connection = 0;
    std::string target;  // path and query as the request line carried them
    std::vector<std::pair<std::string, std::string>> headers;
    // The first value of a header (case-insensitive name), or nullopt.
    std::optional<std::string> Header(std::string_view name) const;
  };
  struct Ending {
    int connection = 0;
    uint16_t code = 0;  // from the peer's close frame; 1006 when the connection ended without one
    std::string reason;
  };
  // The HTTP status to refuse a handshake with, or 0 to accept it.
  using HandshakeCheck = std::function<unsigned(const Handshake&)>;
  // The frames to send back on the same connection for one received frame (their `connection` is
  // ignored).
  using Responder = std::function<std::vector<Frame>(const Frame&)>;

  // ws://
  LoopbackWebSocketServer();
  // wss:// with this certificate and key.
  explicit LoopbackWebSocketServer(const TestCertificate& certificate);
  ~LoopbackWebSocketServer();
  LoopbackWebSocketServer(const LoopbackWebSocketServer&) = delete;
  LoopbackWebSocketServer& operator=(const LoopbackWebSocketServer&) = delete;

  uint16_t port() const { return port_; }
  // "ws://127.0.0.1:<port><target>" (wss:// with a certificate).
  std::string Url(std::string_view target = "/") const;

  void SetHandshakeCheck(HandshakeCheck check);
  // Shorthand for a check that refuses every handshake with `status` (0 accepts again).
  void RefuseHandshakes(unsigned status);
  // Connections accepted from now on are held open without a single byte read or written.
  void StallHandshakes(bool stall);
  void SetResponder(Responder responder);
  // A responder that sends every frame back as it came.
  void EchoFrames();
  // While false, frames are still recorded but the responder is not asked.
  void SetAnswering(bool answering);
  // The connection reads at most one more frame, then nothing: later frames, a close included,
  // stay unanswered in the socket, as with a peer that hangs.
  void StopReading(int connection);
  void Push(int connection, std::string data, bool binary = false);
  void CloseConnection(int connection, uint16_t code, std::string reason = {});
  // Drops every connection at once (no close frames) and stops the thread; the destructor does it too.
  void Stop();

  std::vector<Frame> frames() const;
  std::vector<Handshake> handshakes() const;
  std::vector<Ending> endings() const;
  size_t acceptedCount() const;
  // Connections whose handshake succeeded, in order.
  std::vector<int> openedConnections() const;

  bool WaitForAccepted(size_t count, std::chrono::milliseconds limit = kIoWait) const;
  bool WaitForHandshakes(size_t count, std::chrono::milliseconds limit = kIoWait) const;
  bool WaitForOpened(size_t count, std::chrono::milliseconds limit = kIoWait) const;
  bool WaitForFrames(size_t count, std::chrono::milliseconds limit = kIoWait) const;
  bool WaitForEndings(size_t count, std::chrono::milliseconds limit = kIoWait) const;

  // Lets a connection held by StallHandshakes go on with its handshake (once per such connection).
  void StartStalled(int connection);
  // Ends a connection as a vanished peer does: the socket is dropped without a close frame.
  void AbortConnection(int connection);
  // How many frames were received on one connection.
  size_t frameCount(int connection) const;
  // Connections accepted from now on send without delay (TCP_NODELAY) and acknowledge at once what
  // they read (TCP_QUICKACK where the system has it), so small frames in a row do not wait for a
  // delayed acknowledgement: tests that make many round trips stay fast.
  void SetLowLatency(bool lowLatency);

 private:
  class Connection;
  struct Io;

  void Begin();
  void Accept();
  template <class Predicate>
  bool Wait(Predicate done, std::chrono::milliseconds limit) const;

  // Called by connections on the server thread.
  bool stalling() const;
  bool lowLatency() const;
  unsigned Check(const Handshake& handshake);
  void RecordHandshake(Handshake handshake);
  void RecordOpened(int connection);
  std::vector<Frame> RecordFrame(Frame frame);
  void RecordEnding(Ending ending);
  void Forget(int connection);

  std::unique_ptr<Io> io_;
  uint16_t port_ = 0;
  bool secure_ = false;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  HandshakeCheck check_;
  Responder responder_;
  bool answering_ = true;
  bool stall_ = false;
  size_t accepted_ = 0;
  std::vector<Handshake> handshakes_;
  std::vector<int> opened_;
  std::vector<Frame> frames_;
  std::vector<Ending> endings_;
  bool lowLatency_ = false;
};

}  // namespace test
