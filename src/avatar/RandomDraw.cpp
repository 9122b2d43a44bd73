#include "avatar/RandomDraw.h"

#include <algorithm>
#include <random>

#include "platform/ResetList.h"

namespace {

engine::Resettable<RandomDraw::Source>& Replacement() {
  static engine::Resettable<RandomDraw::Source> source{RandomDraw::Source()};
  return source;
}

int DefaultDraw(int min, int max) {
  static std::mt19937 generator{std::random_device{}()};
  return std::uniform_int_distribution<int>(min, max)(generator);
}

}  // namespace

int RandomDraw::Range(int min, int max) {
  if (max < min) std::swap(min, max);
  const Source& source = Replacement().get();
  return source ? std::clamp(source(min, max), min, max) : DefaultDraw(min, max);
}

void RandomDraw::SetSource(Source source) { Replacement() = std::move(source); }
