// The renderer's images, kept by the identity of their pixel data: converted once to the
// premultiplied RGBA8 that drawing samples, and taken again when an announcement marks the
// identity dirty or the bytes under it were replaced. Entries not used for a while are let
// go. Used by one thread at a time; the pixels it hands out are read from any thread.
#pragma once

#include <dravel_scene/brush.h>

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace dravel_scene_cairo {

struct CachedImage {
  const std::uint8_t* pixels = nullptr;  // premultiplied RGBA8, rows without padding
  int width = 0;
  int height = 0;
};

class ImageCache {
 public:
  // Null for an image whose bytes do not hold width · height pixels, or larger than Cairo
  // draws (32767 pixels a side): it draws nothing.
  const CachedImage* get(const dravel_scene::ImageData& image, std::uint64_t frame);
  void mark_dirty(std::uint64_t id) { dirty_.insert(id); }
  void end_frame(std::uint64_t frame, std::uint64_t keep_frames);
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    dravel_scene::ImageData source;  // keeps the bytes the pixels were made from
    const std::uint8_t* source_bytes = nullptr;
    std::vector<std::uint8_t> converted;  // empty when the source is used as it stands
    CachedImage image;
    bool valid = false;
    std::uint64_t last_used = 0;
  };
  std::unordered_map<std::uint64_t, Entry> entries_;
  std::unordered_set<std::uint64_t> dirty_;
};

}  // namespace dravel_scene_cairo
