// Streams the answer to one question as "LLM文本" chunks: from the built-in answer book, a few
// characters per chunk with a pause between chunks, or, when a language model is configured, from
// the model's streamed deltas as they arrive. The first chunk is the stream's start, the last its
// end with the related questions and the button types. If the model cannot be reached, a polite
// error answer is streamed instead; if it breaks off, the stream ends with a short note.
// Server thread only.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>

#include "AnswerBook.h"
#include "LlmForwarder.h"
#include "ReplyFrames.h"

namespace standins {

class AnswerStreamer {
 public:
  enum class Style {
    Plain,            // the model's answer when one is configured, else the book's
    Normal,           // the book's short answer
    ChineseMedicine,  // the book's Chinese-medicine view
  };
  using Emit = std::function<void(const ReplyFrames::Chunk& chunk)>;
  using Log = std::function<void(const std::string&)>;

  // Characters per chunk of a book answer.
  static constexpr size_t kChunkCharacters = 4;
  // The last chunk's text when the model broke off half-way.
  static const std::string& BrokenOffNote();

  AnswerStreamer(boost::asio::io_context& io, std::chrono::milliseconds interval,
                 std::optional<LlmForwarder::Settings> llm, Log log);

  const AnswerBook& book() const { return book_; }
  bool usesModel() const { return llm_ != nullptr; }

  boost::asio::awaitable<void> Stream(std::string streamId, std::string questionId, std::string question,
                                      Style style, Emit emit);
  // Ends model requests in flight; running streams stop at their next chunk.
  void Stop();

 private:
  boost::asio::awaitable<void> StreamText(const ReplyFrames::Chunk& base, const std::string& text, Emit emit);
  boost::asio::awaitable<void> StreamModel(const ReplyFrames::Chunk& base, const std::string& question, Emit emit);

  boost::asio::io_context& io_;
  std::chrono::milliseconds interval_;
  std::unique_ptr<LlmForwarder> llm_;
  Log log_;
  AnswerBook book_;
  bool stopping_ = false;
};

}  // namespace standins
