// Replays every file of the folders (or the files) named on the command line through the fuzz target,
// for builds without libFuzzer. A crash or sanitizer report fails the run.
//
// With --check-reset the inputs run in order and then once more backwards, and an input that sends
// the host anything else the second time (new message ids aside) fails the run: the scene the
// target keeps between inputs let one input's state reach another's, so a finding would not replay
// from its file.
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzScene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

struct Input {
  std::filesystem::path path;
  std::vector<char> bytes;
};

void Collect(const std::filesystem::path& path, std::vector<Input>& inputs) {
  std::ifstream in(path, std::ios::binary);
  inputs.push_back({path, std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())});
}

// What the host received during the input, with every generated message id replaced.
std::string Run(const Input& input) {
  std::string transcript;
  fuzz::FuzzScene::Transcribe(&transcript);
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.bytes.data()), input.bytes.size());
  fuzz::FuzzScene::Transcribe(nullptr);
  static const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
  return std::regex_replace(transcript, uuid, "<id>");
}

}  // namespace

int main(int argc, char** argv) {
  bool checkReset = false;
  std::vector<Input> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg == "--check-reset") {
      checkReset = true;
    } else if (std::filesystem::is_directory(arg)) {
      std::vector<std::filesystem::path> files;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(arg)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
      }
      std::sort(files.begin(), files.end());
      for (const auto& file : files) Collect(file, inputs);
    } else if (std::filesystem::is_regular_file(arg)) {
      Collect(arg, inputs);
    }
  }
  std::vector<std::string> first;
  for (const auto& input : inputs) first.push_back(Run(input));
  int differ = 0;
  if (checkReset) {
    for (size_t i = inputs.size(); i-- > 0;) {
      if (Run(inputs[i]) == first[i]) continue;
      ++differ;
      std::printf("%s: the host received something else when the input ran after the others\n",
                  inputs[i].path.c_str());
    }
  }
  std::printf("replayed %zu inputs%s\n", inputs.size(), checkReset ? " twice" : "");
  return !inputs.empty() && differ == 0 ? 0 : 1;
}
