// Reads one answer frame of the speech service without building a document tree: the result
// "code" and, from the "data" object, the end flag "status" and the Base64 "audio". The audio text
// is handed out as a view into the frame whenever the frame holds it unescaped, so the largest
// part of a frame is never copied. One reader is reused from frame to frame; the views it gives
// stay valid until its next Parse and while the parsed text lives. Text that is not UTF-8 makes a
// frame Invalid. Any thread, one reader per thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace WebTTS {

class TTSAnswerFrame {
 public:
  enum class Kind {
    Invalid,    // not JSON, or not a JSON object
    NoCode,     // no "code" key
    Failed,     // "code" is not 0
    NoAudio,    // "data" is missing, is not an object, or lacks "status" or "audio"
    BadStatus,  // "status" is not a decimal integer
    Audio,      // "status" and "audio" are usable
  };

  TTSAnswerFrame();
  ~TTSAnswerFrame();
  TTSAnswerFrame(const TTSAnswerFrame&) = delete;
  TTSAnswerFrame& operator=(const TTSAnswerFrame&) = delete;

  // Takes the frame text from the first character of an "audio" string on; decodes the Base64
  // text there and gives its length when the string's closing quote follows it, else nullopt.
  using AudioDecoder = std::function<std::optional<size_t>(std::string_view from)>;

  Kind Parse(std::string_view text);
  // The same; on the way, the frame's "audio" text is handed to `decode` where the frame has it
  // as `"audio":"`, so the large text is read once, by its decoder, and never scanned as JSON. A
  // text the decoder does not take is read the usual way. Whatever the decoder made of it is the
  // frame's audio only if audioDecoded() says so afterwards (a later "audio" or "data" member, for
  // one, replaces it).
  Kind Parse(std::string_view text, const AudioDecoder& decode);

  Kind kind() const { return kind_; }
  // Why the frame is Invalid or BadStatus.
  const std::string& error() const { return error_; }
  // The text of "code" as a log line may show it (cut to a few dozen bytes).
  const std::string& code() const { return code_; }
  int status() const { return status_; }
  // The Base64 text of "audio"; empty for null.
  std::string_view audio() const { return audio_; }
  // "audio" held something other than text or null; audio() is then empty.
  bool audioMalformed() const { return audioMalformed_; }
  // The audio() of this frame is the text the decoder of the last Parse took.
  bool audioDecoded() const { return audioDecoded_; }

 private:
  struct Reader;
  Kind Finish();

  std::unique_ptr<Reader> reader_;
  Kind kind_ = Kind::Invalid;
  std::string error_;
  std::string code_;
  int status_ = 0;
  std::string_view audio_;
  bool audioMalformed_ = false;
  bool audioDecoded_ = false;
};

}  // namespace WebTTS
