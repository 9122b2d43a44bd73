#include "platform/net/IoThread.h"

#include <exception>

namespace engine {
namespace {
IoThread* g_current = nullptr;
}

IoThread::IoThread(MainThreadQueue& queue, const std::string& caFile)
    : queue_(queue),
      caFile_(caFile),
      context_(1),
      work_(boost::asio::make_work_guard(context_)) {
  g_current = this;
  thread_ = std::thread([this] { Run(); });
}

const std::shared_ptr<TlsContext>& IoThread::tls() {
  if (!tls_) tls_ = std::make_shared<TlsContext>(caFile_);
  return tls_;
}

IoThread::~IoThread() {
  lifetime_.reset();
  work_.reset();
  context_.stop();
  if (thread_.joinable()) thread_.join();
  if (g_current == this) g_current = nullptr;
}

IoThread* IoThread::Current() { return g_current; }

void IoThread::PostLog(LogLevel level, std::string line) {
  queue_.Post([level, line = std::move(line)] { Log::Write(level, line); });
}

void IoThread::Run() {
  // A handler that throws must not end the thread for every other connection.
  for (;;) {
    try {
      context_.run();
      return;
    } catch (const std::exception& ex) {
      PostLog(LogLevel::Error, std::string("I/O thread: a completion failed: ") + ex.what());
    } catch (...) {
      PostLog(LogLevel::Error, "I/O thread: a completion failed");
    }
  }
}

}  // namespace engine
