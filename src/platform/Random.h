// The runtime's one source of random choices (UUIDs, request ids, animation draws). Seeded with a
// fixed number it gives the same sequence every run, so a replayed session makes the same choices;
// seed 0 takes a seed from the system. Thread-safe.
#pragma once

#include <cstdint>

namespace engine {

class Random {
 public:
  static void Seed(uint64_t seed);
  static uint64_t Next();
  // A number in [min, max] (the bounds swapped if given the wrong way round).
  static int Range(int min, int max);
};

}  // namespace engine
