#include "SpeechSynthesizer.h"

#include <espeak-ng/speak_lib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "BuildError.h"

namespace bundle {

namespace {

const char* const kSetupStep =
    "install espeak-ng, espeak-ng-data and libespeak-ng-dev with `make setup` (scripts/setup.sh)";

// What a child reports before its samples.
enum Status : int32_t { kSpoken = 0, kNoEngine = 1, kNoVoice = 2, kFailed = 3 };
struct Header {
  int32_t status;
  int32_t sampleRate;
  uint64_t count;
};

// An hour of speech at 22,050 Hz is far beyond any clip; a larger count is a damaged report.
constexpr uint64_t kMaxSamples = 22050ull * 3600;

int Collect(short* samples, int count, espeak_EVENT* events) {
  if (samples && count > 0 && events) {
    auto* out = static_cast<std::vector<int16_t>*>(events->user_data);
    if (out) out->insert(out->end(), samples, samples + count);
  }
  return 0;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, void* data, size_t size) {
  auto* p = static_cast<uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The child: a fresh engine speaks one text and writes the header and samples to `fd`.
[[noreturn]] void SpeakInChild(int fd, const SpeechSynthesizer::Request& request) {
  Header header{kSpoken, 0, 0};
  std::vector<int16_t> samples;
  header.sampleRate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
  if (header.sampleRate <= 0) {
    header.status = kNoEngine;
  } else if (espeak_SetVoiceByName(request.voice.name.c_str()) != EE_OK) {
    header.status = kNoVoice;
  } else {
    espeak_SetSynthCallback(Collect);
    espeak_SetParameter(espeakRATE, request.voice.rate, 0);
    espeak_SetParameter(espeakPITCH, request.voice.pitch, 0);
    espeak_SetParameter(espeakRANGE, 50, 0);
    espeak_SetParameter(espeakVOLUME, 100, 0);
    espeak_SetParameter(espeakPUNCTUATION, espeakPUNCT_NONE, 0);
    if (espeak_Synth(request.text.c_str(), request.text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr,
                     &samples) != EE_OK ||
        espeak_Synchronize() != EE_OK || samples.empty()) {
      header.status = kFailed;
    }
  }
  header.count = header.status == kSpoken ? samples.size() : 0;
  const bool ok = WriteAll(fd, &header, sizeof header) &&
                  WriteAll(fd, samples.data(), static_cast<size_t>(header.count) * sizeof(int16_t));
  // _exit: the child must not run the parent's exit handlers or flush its buffers a second time.
  _exit(ok ? 0 : 1);
}

struct Child {
  pid_t pid = -1;
  int fd = -1;
};

}  // namespace

std::vector<SpeechSynthesizer::Speech> SpeechSynthesizer::Speak(const std::vector<Request>& requests) {
  std::vector<Child> children;
  const auto reapAll = [&children] {
    for (Child& c : children) {
      if (c.fd >= 0) close(c.fd);
      if (c.pid > 0) waitpid(c.pid, nullptr, 0);
    }
  };
  for (const Request& request : requests) {
    int fds[2];
    if (pipe(fds) != 0) {
      reapAll();
      throw BuildError(std::string("cannot start speech synthesis: ") + std::strerror(errno));
    }
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      SpeakInChild(fds[1], request);
    }
    close(fds[1]);
    if (pid < 0) {
      close(fds[0]);
      reapAll();
      throw BuildError(std::string("cannot start speech synthesis: ") + std::strerror(errno));
    }
    children.push_back({pid, fds[0]});
  }

  std::vector<Speech> out(requests.size());
  std::string fault;
  for (size_t i = 0; i < children.size(); ++i) {
    Header header{};
    if (!ReadAll(children[i].fd, &header, sizeof header)) {
      fault = "espeak-ng stopped while speaking \"" + requests[i].text + "\"";
    } else if (header.status == kNoEngine) {
      fault = std::string("espeak-ng cannot start: ") + kSetupStep;
    } else if (header.status == kNoVoice) {
      fault = "espeak-ng has no voice \"" + requests[i].voice.name + "\": " + kSetupStep;
    } else if (header.status != kSpoken || header.count == 0 || header.count > kMaxSamples) {
      fault = "espeak-ng failed to speak \"" + requests[i].text + "\"";
    } else {
      out[i].sampleRate = header.sampleRate;
      out[i].samples.resize(static_cast<size_t>(header.count));
      if (!ReadAll(children[i].fd, out[i].samples.data(), out[i].samples.size() * sizeof(int16_t))) {
        fault = "espeak-ng stopped while speaking \"" + requests[i].text + "\"";
      }
    }
    close(children[i].fd);
    children[i].fd = -1;
    int status = 0;
    waitpid(children[i].pid, &status, 0);
    children[i].pid = -1;
    if (fault.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
      fault = "espeak-ng stopped while speaking \"" + requests[i].text + "\"";
    }
    if (!fault.empty()) {
      reapAll();
      throw BuildError(fault);
    }
  }
  return out;
}

}  // namespace bundle
