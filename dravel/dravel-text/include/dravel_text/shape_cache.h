// The two-generation cache of shaped plain layouts.
//
// New layouts go into the current generation; when it holds the limit (512) or more, the
// previous generation is dropped whole and the current one takes its place. A hit in the
// previous generation moves the entry into the current one, so a layout used at least once
// per generation stays cached. Keys hold every float as its bit pattern, so equal styles
// always meet and 0.0 and -0.0 differ. Each generation hashes with its own random seed.
// Not thread-safe: it belongs to one typesetter.
#pragma once

#include <dravel_shape/layout.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace dravel_text {

// A key names its texts without owning them, so that a lookup never copies the text; the
// cache keeps its own copy of the bytes of every key it holds.
struct ShapeKey {
  std::string_view text;
  std::optional<std::string_view> family;
  std::string_view features;
  std::string_view variations;
  std::optional<std::uint32_t> max_width;  // bit patterns of 32-bit floats from here on
  std::uint32_t size = 0;
  std::uint32_t line_height = 0;
  std::uint32_t weight = 0;
  std::uint32_t letter_spacing = 0;
  std::uint32_t word_spacing = 0;
  std::uint32_t font_width = 0;
  bool italic = false;
  bool underline = false;
  bool strikethrough = false;
  bool break_anywhere = false;
  std::uint8_t alignment = 0;

  friend bool operator==(const ShapeKey&, const ShapeKey&) = default;
};

class ShapeCache {
 public:
  static constexpr std::size_t kGenerationLimit = 512;

  explicit ShapeCache(std::size_t limit = kGenerationLimit);

  // A copy of the cached layout; a hit in the previous generation moves it to the current.
  std::optional<dravel_shape::Layout> get(const ShapeKey& key);
  // Stores a newly shaped layout, rotating the generations first when the current is full.
  void insert(const ShapeKey& key, dravel_shape::Layout layout);
  void clear();

  std::size_t current_size() const { return current_.size(); }
  std::size_t previous_size() const { return previous_.size(); }
  bool in_current(const ShapeKey& key) const;
  bool in_previous(const ShapeKey& key) const;

 private:
  struct Hash {
    std::uint64_t seed;
    std::size_t operator()(const ShapeKey& key) const;
  };
  // The key of an entry views `bytes`, which a move of the entry leaves where they are.
  struct Entry {
    std::unique_ptr<char[]> bytes;
    dravel_shape::Layout layout;
  };
  using Generation = std::unordered_map<ShapeKey, Entry, Hash>;
  static Generation fresh_generation();

  Generation current_;
  Generation previous_;
  std::size_t limit_;
};

}  // namespace dravel_text
