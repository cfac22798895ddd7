// The CPU renderer of scenes: rasterises a `dravel_scene::Scene` with Cairo into
// premultiplied RGBA8 pixels, the layout the GPU passes and the texture upload take. Colours
// are blended as the sRGB-encoded values they are given in.
//
// What Cairo does not draw by itself is emulated here: sweep gradients, gradient
// interpolation in other colour spaces and hue directions, luminance masks, blend modes
// with any compositing operator, blurred rounded rectangles and image extend modes that
// differ per axis. Glyph runs are drawn through cairo-ft on FreeType faces of the
// renderer's own, made from the run's font bytes, with its variation coordinates and its
// synthetic bold and slant.
//
// A renderer keeps its font faces and its images by identity from one frame to the next.
// Large frames are rasterised in horizontal bands on worker threads. A renderer is used by
// one thread at a time; separate renderers are independent.
#pragma once

#include <dravel_scene/scene.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace dravel_scene_cairo {

// Why a frame was not rendered; `display` gives the text.
struct RenderError {
  enum class Kind : std::uint8_t {
    Target,      // the pixel buffer does not hold the frame
    Encoding,    // the scene's streams contradict one another
    Rasteriser,  // Cairo failed (out of memory, most likely)
  };
  Kind kind = Kind::Target;
  std::string detail;
  friend bool operator==(const RenderError&, const RenderError&) = default;
};
std::string display(const RenderError& error);

// The frame: its size, the colour it is cleared to under the scene, and at most how many
// threads draw its bands (0: the renderer's own; 1: the calling thread alone).
struct RenderParams {
  dravel_scene::Color base;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  unsigned threads = 0;
};

// Premultiplied RGBA8 pixels, `stride` bytes from one row to the next (a multiple of 4, at
// least 4 · width).
struct PixelTarget {
  std::span<std::uint8_t> pixels;
  std::size_t stride = 0;
};

struct RendererOptions {
  // Worker threads for the bands of one frame; 0 lets the renderer choose, 1 renders on the
  // calling thread alone.
  unsigned threads = 0;
};

class Renderer {
 public:
  explicit Renderer(RendererOptions options = {});
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Draws `scene` over the base colour into `target`. On an error the target may hold part
  // of the frame.
  std::expected<void, RenderError> render(const dravel_scene::Scene& scene,
                                          const RenderParams& params, PixelTarget target);
  // The same into a new buffer of width · height · 4 bytes, rows without padding.
  std::expected<std::vector<std::uint8_t>, RenderError> render(const dravel_scene::Scene& scene,
                                                               const RenderParams& params);

  // An image announcement: the pixels of the image data with this identity must be read
  // again the next time a scene shows it. The renderer also notices by itself when the
  // bytes under an identity were replaced (`Blob::replaced`).
  void mark_image_dirty(std::uint64_t image_id);

  // How many images and font faces the caches hold, for tests and diagnostics.
  std::size_t cached_images() const;
  std::size_t cached_faces() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace dravel_scene_cairo
