/*
 * Turns scene images into premultiplied RGBA8 pixels ready to draw, converting again only when the
 * source has changed. `get` looks an image up by the id of its pixel data, compares the entry with
 * the bytes, size and format it was made from, and rebuilds it if they differ or the id was marked
 * dirty. `end_frame` drops entries left unused for long enough, so a pointer from `get` must not
 * be used past it.
 */
#include "images.h"

#include <cmath>

namespace dravel_scene_cairo {
namespace {

using dravel_scene::ImageAlphaType;
using dravel_scene::ImageData;
using dravel_scene::ImageFormat;

constexpr std::uint32_t kMaxSide = 32767;


}  // namespace

const CachedImage* ImageCache::get(const ImageData& image, std::uint64_t frame) {
  const std::uint64_t id = image.pixels.id();
  const auto bytes = image.pixels.data();
  auto [it, inserted] = entries_.try_emplace(id);
  Entry& e = it->second;
  e.last_used = frame;
  // Taken out of the set before the other checks, so one announcement causes one conversion, at
  // the next lookup.
  const bool announced = dirty_.erase(id) > 0;
  const bool stale = inserted || announced || e.source_bytes != bytes.data() ||
                     e.source.width != image.width || e.source.height != image.height ||
                     e.source.format != image.format || e.source.alpha_type != image.alpha_type;
  if (!stale) return e.valid ? &e.image : nullptr;
  e.source = image;
  e.source_bytes = bytes.data();
  e.converted.clear();
  e.valid = false;
  const std::size_t count = std::size_t(image.width) * image.height;
  if (image.width == 0 || image.height == 0 || image.width > kMaxSide ||
      image.height > kMaxSide || bytes.size() < count * 4) {
    return nullptr;
  }
  const bool swap = image.format == ImageFormat::Bgra8;
  const bool premultiply = image.alpha_type == ImageAlphaType::Alpha;
  if (swap || premultiply) {
    e.converted.resize(count * 4);
    const std::uint8_t* s = bytes.data();
    std::uint8_t* d = e.converted.data();
    for (std::size_t i = 0; i < count; ++i, s += 4, d += 4) {
      const std::uint8_t r = swap ? s[2] : s[0];
      const std::uint8_t b = swap ? s[0] : s[2];
      const std::uint8_t a = s[3];
      if (premultiply) {
        // a · c / 255, rounded.
        const auto mul = [a](std::uint8_t c) {
          // Divides by 255 with shifts: a = 128 and c = 200 give t = 25728, then (25728 + 100) >>
          // 8 = 100, which is 100.39 rounded.
          const unsigned t = unsigned(a) * c + 128;
          return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
        };
        d[0] = mul(r), d[1] = mul(s[1]), d[2] = mul(b);
      } else {
        d[0] = r, d[1] = s[1], d[2] = b;
      }
      d[3] = a;
    }
  }
  e.image = {e.converted.empty() ? bytes.data() : e.converted.data(),
             static_cast<int>(image.width), static_cast<int>(image.height)};
  e.valid = true;
  return &e.image;
}

void ImageCache::end_frame(std::uint64_t frame, std::uint64_t keep_frames) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    // An entry used in this very frame gives 0, so it stays for any `keep_frames` above zero.
    if (frame - it->second.last_used >= keep_frames) {
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace dravel_scene_cairo
