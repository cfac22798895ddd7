// A fast 64-bit hash fed value by value, with a seed fixed for the run, for hashes that are
// compared from one frame to the next (measure signatures, boundary hashes). Small values
// gather in a buffer that is folded into the running hash as it fills, so feeding one costs
// a copy; long texts are folded in directly.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace dravel_compositor::render {

class FrameHasher {
 public:
  static constexpr uint64_t kSeed = 0x64726176656c3031;

  void bytes(const void* data, size_t size) {
    if (size > sizeof buffer_ - used_) {
      flush();
      if (size > sizeof buffer_) {
        state_ = XXH3_64bits_withSeed(data, size, state_);
        return;
      }
    }
    std::memcpy(buffer_ + used_, data, size);
    used_ += size;
  }
  template <typename T>
  void value(T v) {
    bytes(&v, sizeof v);
  }
  void boolean(bool v) { value(uint8_t{v}); }
  void number(float v) { value(std::bit_cast<uint32_t>(v)); }
  void number(double v) { value(std::bit_cast<uint64_t>(v)); }
  void text(std::string_view s) {
    value(uint64_t{s.size()});
    bytes(s.data(), s.size());
  }
  uint64_t digest() {
    flush();
    return state_;
  }

 private:
  void flush() {
    if (used_ == 0) return;
    state_ = XXH3_64bits_withSeed(buffer_, used_, state_);
    used_ = 0;
  }

  uint64_t state_ = kSeed;
  size_t used_ = 0;
  unsigned char buffer_[256];
};

}  // namespace dravel_compositor::render
