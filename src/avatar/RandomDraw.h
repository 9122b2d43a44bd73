// Whole numbers drawn uniformly from a closed range: the avatar's speaking, idle, guide and
// chat-opening variants and the welcome speech of a later launch. Every draw goes through one
// source, so a test can replace it with fixed draws; a new runtime goes back to the default, a
// randomly seeded generator. Main thread only.
#pragma once

#include <functional>

class RandomDraw {
 public:
  // Gives a number from min to max, both included.
  using Source = std::function<int(int min, int max)>;

  // A number from min to max (min <= max), both included. A source that answers outside the
  // range is clamped into it.
  static int Range(int min, int max);
  // Replaces the source; an empty one restores the default.
  static void SetSource(Source source);
};
