#include "dravel_text/shape_cache.h"

#include <xxhash.h>

#include <algorithm>
#include <random>

namespace dravel_text {

namespace {

// `key` viewing a copy of its texts, laid end to end in `bytes`.
ShapeKey owned(const ShapeKey& key, std::unique_ptr<char[]>& bytes) {
  const std::size_t family = key.family ? key.family->size() : 0;
  bytes = std::make_unique<char[]>(key.text.size() + family + key.features.size() +
                                   key.variations.size());
  char* next = bytes.get();
  auto copy = [&next](std::string_view text) {
    std::copy(text.begin(), text.end(), next);
    next += text.size();
    return std::string_view(next - text.size(), text.size());
  };
  ShapeKey copied = key;
  copied.text = copy(key.text);
  if (key.family) copied.family = copy(*key.family);
  copied.features = copy(key.features);
  copied.variations = copy(key.variations);
  return copied;
}

}  // namespace

std::size_t ShapeCache::Hash::operator()(const ShapeKey& key) const {
  // The fixed-size fields go into one block; each string is hashed with its length so
  // that moving bytes from one string to the next changes the hash.
  struct {
    std::uint32_t words[9];
    std::uint8_t flags[8];
  } fixed{};
  fixed.words[0] = key.size;
  fixed.words[1] = key.line_height;
  fixed.words[2] = key.weight;
  fixed.words[3] = key.letter_spacing;
  fixed.words[4] = key.word_spacing;
  fixed.words[5] = key.font_width;
  fixed.words[6] = key.max_width.value_or(0);
  fixed.words[7] = static_cast<std::uint32_t>(key.text.size());
  fixed.words[8] = key.family ? static_cast<std::uint32_t>(key.family->size()) : UINT32_MAX;
  fixed.flags[0] = key.max_width.has_value();
  fixed.flags[1] = key.italic;
  fixed.flags[2] = key.underline;
  fixed.flags[3] = key.strikethrough;
  fixed.flags[4] = key.break_anywhere;
  fixed.flags[5] = key.alignment;
  std::uint64_t hash = XXH3_64bits_withSeed(&fixed, sizeof fixed, seed);
  hash = XXH3_64bits_withSeed(key.text.data(), key.text.size(), hash);
  if (key.family) hash = XXH3_64bits_withSeed(key.family->data(), key.family->size(), hash);
  if (!key.features.empty())
    hash = XXH3_64bits_withSeed(key.features.data(), key.features.size(), hash ^ 1);
  if (!key.variations.empty())
    hash = XXH3_64bits_withSeed(key.variations.data(), key.variations.size(), hash ^ 2);
  return static_cast<std::size_t>(hash);
}

ShapeCache::Generation ShapeCache::fresh_generation() {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  return Generation(0, Hash{generator()});
}

ShapeCache::ShapeCache(std::size_t limit)
    : current_(fresh_generation()), previous_(fresh_generation()), limit_(limit) {}

std::optional<dravel_shape::Layout> ShapeCache::get(const ShapeKey& key) {
  if (auto found = current_.find(key); found != current_.end()) return found->second.layout;
  if (auto found = previous_.find(key); found != previous_.end()) {
    auto node = previous_.extract(found);
    dravel_shape::Layout layout = node.mapped().layout;
    current_.insert(std::move(node));
    return layout;
  }
  return std::nullopt;
}

void ShapeCache::insert(const ShapeKey& key, dravel_shape::Layout layout) {
  if (current_.size() >= limit_) {
    previous_ = std::move(current_);
    current_ = fresh_generation();
  }
  if (auto found = current_.find(key); found != current_.end()) {
    // The stored key keeps viewing the bytes it was stored with.
    found->second.layout = std::move(layout);
    return;
  }
  Entry entry{nullptr, std::move(layout)};
  const ShapeKey stored = owned(key, entry.bytes);
  current_.emplace(stored, std::move(entry));
}

void ShapeCache::clear() {
  current_.clear();
  previous_.clear();
}

bool ShapeCache::in_current(const ShapeKey& key) const { return current_.contains(key); }
bool ShapeCache::in_previous(const ShapeKey& key) const { return previous_.contains(key); }

}  // namespace dravel_text
