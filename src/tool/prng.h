// The demo depot's own pseudo-random numbers: SplitMix64 with a fixed seed, and the few
// draws the generator needs built on it by integer arithmetic only. No standard
// distribution is used, so the same seed gives the same depot on every machine and
// library version.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tool {

class Prng {
 public:
  explicit Prng(uint64_t seed) : state_(seed) {}

  // The next 64 bits of the SplitMix64 sequence.
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // A number in [0, n), without modulo bias; 0 when n is 0.
  uint64_t below(uint64_t n) {
    if (n == 0) return 0;
    const uint64_t limit = UINT64_MAX - UINT64_MAX % n;
    uint64_t x;
    do x = next();
    while (x >= limit);
    return x % n;
  }

  // A number in [low, high], both included.
  int between(int low, int high) {
    return low + static_cast<int>(below(static_cast<uint64_t>(high - low) + 1));
  }

  // True with the given chance in percent.
  bool percent(int chance) { return below(100) < static_cast<uint64_t>(chance); }

  template <typename T>
  const T& pick(const std::vector<T>& items) {
    return items[below(items.size())];
  }

  // Shuffles in place (Fisher-Yates).
  template <typename T>
  void shuffle(std::vector<T>& items) {
    for (size_t i = items.size(); i > 1; --i) std::swap(items[i - 1], items[below(i)]);
  }

 private:
  uint64_t state_;
};

}  // namespace tool
