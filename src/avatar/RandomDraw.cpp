#include "avatar/RandomDraw.h"

#include <algorithm>

#include "platform/Random.h"
#include "platform/ResetList.h"

namespace {

engine::Resettable<RandomDraw::Source>& Replacement() {
  static engine::Resettable<RandomDraw::Source> source{RandomDraw::Source()};
  return source;
}

int DefaultDraw(int min, int max) { return engine::Random::Range(min, max); }

}  // namespace

int RandomDraw::Range(int min, int max) {
  if (max < min) std::swap(min, max);
  const Source& source = Replacement().get();
  return source ? std::clamp(source(min, max), min, max) : DefaultDraw(min, max);
}

void RandomDraw::SetSource(Source source) { Replacement() = std::move(source); }
