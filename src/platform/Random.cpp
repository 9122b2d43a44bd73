#include "platform/Random.h"

#include <mutex>
#include <random>
#include <utility>

namespace engine {
namespace {

std::mutex g_mutex;

std::mt19937_64 FromSystem() {
  std::random_device rd;
  std::seed_seq seq{rd(), rd(), rd(), rd(), rd(), rd(), rd(), rd()};
  return std::mt19937_64(seq);
}

std::mt19937_64& Generator() {
  static std::mt19937_64 generator = FromSystem();
  return generator;
}

}  // namespace

void Random::Seed(uint64_t seed) {
  std::lock_guard lock(g_mutex);
  Generator() = seed == 0 ? FromSystem() : std::mt19937_64(seed);
}

uint64_t Random::Next() {
  std::lock_guard lock(g_mutex);
  return Generator()();
}

int Random::Range(int min, int max) {
  if (max < min) std::swap(min, max);
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - min) + 1;
  // The remainder's bias is below 2^-32 for the small ranges asked for.
  return static_cast<int>(static_cast<int64_t>(min) + static_cast<int64_t>(Next() % span));
}

}  // namespace engine
