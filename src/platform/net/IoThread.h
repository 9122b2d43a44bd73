// The network I/O thread of one runtime: an io_context kept running by a work guard on one thread,
// the runtime's TLS settings (built when first needed), and the main-thread queue where every completion is delivered.
// Construct and destroy on the main thread; create it after the engine and destroy it before, so the
// queue outlives every post. Destruction stops and joins the thread and drops pending completions;
// clients that outlive it see it through lifetime() and do nothing. context() is for code that runs
// on the I/O thread or posts to it; PostLog may be called from any thread.
#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <memory>
#include <string>
#include <thread>

#include "platform/Log.h"
#include "platform/MainThreadQueue.h"
#include "platform/net/TlsContext.h"

namespace engine {

class IoThread {
 public:
  explicit IoThread(MainThreadQueue& queue, const std::string& caFile = {});
  ~IoThread();
  IoThread(const IoThread&) = delete;
  IoThread& operator=(const IoThread&) = delete;

  // The I/O thread alive now, or nullptr; there is at most one per runtime.
  static IoThread* Current();

  boost::asio::io_context& context() { return context_; }
  MainThreadQueue& queue() { return queue_; }
  // The TLS settings, built at the first call: loading the system trust store is most of what
  // creating a runtime would cost, and a runtime that opens no secure connection never needs it.
  // Main thread only.
  const std::shared_ptr<TlsContext>& tls();
  // Expires when this object is destroyed. Checked on the main thread only.
  std::weak_ptr<const void> lifetime() const { return lifetime_; }

  // The I/O thread never writes the log itself: its lines go through the queue.
  void PostLog(LogLevel level, std::string line);

 private:
  void Run();

  MainThreadQueue& queue_;
  std::string caFile_;
  std::shared_ptr<TlsContext> tls_;
  boost::asio::io_context context_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::shared_ptr<const int> lifetime_ = std::make_shared<const int>(0);
  std::thread thread_;
};

}  // namespace engine
