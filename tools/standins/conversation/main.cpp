// vessa-convd: the conversation server stand-in as a program of its own. Listens on 127.0.0.1,
// prints its address, and runs until interrupted (Ctrl-C or SIGTERM).
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <mutex>

#include <CLI/CLI.hpp>

#include "ConversationServer.h"

namespace {

std::string FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"A local stand-in for the Vessa conversation server"};
  standins::ConversationServer::Options options;
  options.llmUrl = FromEnvironment("VESSA_LLM_URL");
  options.llmModel = FromEnvironment("VESSA_LLM_MODEL");
  std::string keyVariable = "VESSA_LLM_API_KEY";
  int chunkMs = 80;
  bool quiet = false;
  app.add_option("-p,--port", options.port, "Port on 127.0.0.1 (0: any free port)")->capture_default_str();
  app.add_option("--llm", options.llmUrl,
                 "OpenAI-compatible chat-completions URL, e.g. http://127.0.0.1:8080/v1/chat/completions "
                 "(default: $VESSA_LLM_URL; none: the built-in answers)");
  app.add_option("--llm-model", options.llmModel, "Model name sent with each request (default: $VESSA_LLM_MODEL)");
  app.add_option("--llm-key-env", keyVariable, "Environment variable holding the API key")->capture_default_str();
  app.add_option("--chunk-ms", chunkMs, "Milliseconds between two chunks of a built-in answer")
      ->check(CLI::Range(0, 10000))
      ->capture_default_str();
  app.add_flag("-q,--quiet", quiet, "No log lines on stderr");
  CLI11_PARSE(app, argc, argv);
  options.llmApiKey = FromEnvironment(keyVariable.c_str());
  options.chunkInterval = std::chrono::milliseconds(chunkMs);
  static std::mutex logMutex;
  if (!quiet) {
    options.log = [](const std::string& line) {
      std::lock_guard lock(logMutex);
      std::cerr << "vessa-convd: " << line << std::endl;
    };
  }

  // The signals are taken by sigwait below, not by a handler on some other thread.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  try {
    standins::ConversationServer server(options);
    std::cout << server.Url() << std::endl;
    if (!quiet) {
      std::lock_guard lock(logMutex);
      std::cerr << "vessa-convd: answers from "
                << (options.llmUrl.empty() ? std::string("the built-in answer book") : "the language model (" +
                                                                                          (options.llmModel.empty() ? std::string("no model named") : "model " + options.llmModel) +
                                                                                          (options.llmApiKey.empty() ? ", no key" : ", key from $" + keyVariable) + ")")
                << std::endl;
    }
    int received = 0;
    sigwait(&signals, &received);
    server.Stop();
  } catch (const std::exception& e) {
    std::cerr << "vessa-convd: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
