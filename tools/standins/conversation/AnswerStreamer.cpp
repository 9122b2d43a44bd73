#include "AnswerStreamer.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace standins {

namespace asio = boost::asio;

const std::string& AnswerStreamer::BrokenOffNote() {
  static const std::string note = "（回答中断了，请稍后再问我一次。）";
  return note;
}

AnswerStreamer::AnswerStreamer(asio::io_context& io, std::chrono::milliseconds interval,
                               std::optional<LlmForwarder::Settings> llm, Log log)
    : io_(io), interval_(interval), log_(std::move(log)) {
  if (llm && !llm->url.empty()) llm_ = std::make_unique<LlmForwarder>(io, std::move(*llm));
}

asio::awaitable<void> AnswerStreamer::Stream(std::string streamId, std::string questionId, std::string question,
                                             Style style, Emit emit) {
  const auto& topic = book_.Find(question);
  ReplyFrames::Chunk base;
  base.streamId = std::move(streamId);
  base.questionId = std::move(questionId);
  base.simQues = topic.simQues;
  base.healthLabel = topic.healthLabel;
  base.buttonTypes = {"1", "2", "3"};
  if (style == Style::Plain && llm_) {
    co_await StreamModel(base, question, emit);
  } else {
    co_await StreamText(base, style == Style::ChineseMedicine ? topic.chineseMedicine : topic.answer, emit);
  }
}

asio::awaitable<void> AnswerStreamer::StreamText(const ReplyFrames::Chunk& base, const std::string& text, Emit emit) {
  const auto pieces = AnswerBook::Pieces(text, kChunkCharacters);
  asio::steady_timer timer(io_);
  for (size_t i = 0; i < pieces.size() && !stopping_; ++i) {
    if (i > 0 && interval_.count() > 0) {
      timer.expires_after(interval_);
      co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
      if (stopping_) break;
    }
    ReplyFrames::Chunk chunk = base;
    chunk.content = pieces[i];
    chunk.isStart = i == 0;
    chunk.isEnd = i + 1 == pieces.size();
    emit(chunk);
  }
}

asio::awaitable<void> AnswerStreamer::StreamModel(const ReplyFrames::Chunk& base, const std::string& question,
                                                  Emit emit) {
  bool started = false;
  const std::string error = co_await llm_->Ask(question, [&](const std::string& delta) {
    if (stopping_) return;
    ReplyFrames::Chunk chunk = base;
    chunk.content = delta;
    chunk.isStart = !started;
    started = true;
    emit(chunk);
  });
  if (stopping_) co_return;
  if (!error.empty()) log_("the language model at " + llm_->SafeUrl() + " failed: " + error);
  if (error.empty() && !started) log_("the language model at " + llm_->SafeUrl() + " gave an empty answer");
  if (!started) {
    // Nothing reached the user: the whole answer is the apology.
    co_await StreamText(base, AnswerBook::ErrorAnswer(), emit);
    co_return;
  }
  ReplyFrames::Chunk last = base;
  last.content = error.empty() ? "" : BrokenOffNote();
  last.isEnd = true;
  emit(last);
}

void AnswerStreamer::Stop() {
  stopping_ = true;
  if (llm_) llm_->CancelAll();
}

}  // namespace standins
