// Shared helpers of the renderer's tests: rendering a scene, drawing the same thing
// straight with Cairo, and reading pixels back as premultiplied RGBA.
#pragma once

#include <cairo.h>
#include <dravel_scene/scene.h>
#include <dravel_scene_cairo/renderer.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace dravel_scene_cairo::testing {

struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // premultiplied

  std::array<int, 4> at(int x, int y) const {
    const std::uint8_t* p = &rgba[(std::size_t(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
};

inline Pixels render(const dravel_scene::Scene& scene, int width, int height,
                     dravel_scene::Color base = {}, unsigned threads = 1,
                     unsigned threads_of_the_frame = 0) {
  Renderer renderer(RendererOptions{threads});
  auto out = renderer.render(
      scene, RenderParams{base, std::uint32_t(width), std::uint32_t(height), threads_of_the_frame});
  EXPECT_TRUE(out.has_value()) << (out ? "" : display(out.error()));
  Pixels p{width, height,
           out ? std::move(*out) : std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
  return p;
}

// The reference: `draw` on a plain Cairo surface cleared to transparent, read back as RGBA.
inline Pixels cairo_reference(int width, int height, const std::function<void(cairo_t*)>& draw) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  draw(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  Pixels p{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
  const std::uint8_t* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint32_t v;
      std::memcpy(&v, data + std::size_t(y) * stride + std::size_t(x) * 4, 4);
      std::uint8_t* o = &p.rgba[(std::size_t(y) * width + x) * 4];
      o[0] = std::uint8_t(v >> 16), o[1] = std::uint8_t(v >> 8), o[2] = std::uint8_t(v);
      o[3] = std::uint8_t(v >> 24);
    }
  }
  cairo_surface_destroy(surface);
  return p;
}

// The largest difference of any channel of any pixel, and where it is.
struct Difference {
  int max = 0;
  int x = 0, y = 0;
};
inline Difference compare(const Pixels& a, const Pixels& b) {
  Difference d;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const auto pa = a.at(x, y), pb = b.at(x, y);
      for (int c = 0; c < 4; ++c) {
        const int diff = std::abs(pa[c] - pb[c]);
        if (diff > d.max) d = {diff, x, y};
      }
    }
  }
  return d;
}

inline std::string text(const std::array<int, 4>& p) {
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
         std::to_string(p[3]);
}

// Expects the pixel within `tolerance` of `want` in every channel.
inline void expect_pixel(const Pixels& p, int x, int y, std::array<int, 4> want, int tolerance,
                         const std::string& what) {
  const auto got = p.at(x, y);
  for (int c = 0; c < 4; ++c) {
    EXPECT_LE(std::abs(got[c] - want[c]), tolerance)
        << what << " at " << x << "," << y << ": got " << text(got) << ", want " << text(want);
  }
}

}  // namespace dravel_scene_cairo::testing
