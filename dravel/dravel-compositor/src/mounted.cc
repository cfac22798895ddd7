#include "dravel_compositor/mounted.h"

#include <atomic>
#include <random>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace dravel_compositor {

namespace {

// Every map draws its seed from one sequence that starts at a random point: a fresh seed per
// map without asking the operating system for entropy on every frame.
uint64_t next_seed() {
  static std::atomic<uint64_t> state{std::random_device{}() |
                                     (uint64_t{std::random_device{}()} << 32)};
  // splitmix64.
  uint64_t z = state.fetch_add(0x9e3779b97f4a7c15, std::memory_order_relaxed) + 0x9e3779b97f4a7c15;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
  z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
  return z ^ (z >> 31);
}

}  // namespace

SeededNodeHash::SeededNodeHash() : seed(next_seed()) {}

size_t SeededNodeHash::operator()(LayoutNodeId id) const noexcept {
  return XXH3_64bits_withSeed(&id.index, sizeof id.index, seed);
}

}  // namespace dravel_compositor
