#include "dravel_scene_cairo/renderer.h"

#include <base/try.h>
#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "program.h"

namespace dravel_scene_cairo {
namespace {

// Under ThreadSanitizer the bands of a frame are drawn on threads started and joined for it:
// oneTBB's scheduler is not instrumented, and the sanitizer would take the pool's hand-overs
// of tasks and of the frame for races. What the bands share is the same either way.
#if defined(__SANITIZE_THREAD__)
constexpr bool kBandsOnPlainThreads = true;
#else
constexpr bool kBandsOnPlainThreads = false;
#endif

// Cairo's image surfaces end at this many pixels a side.
constexpr std::uint32_t kMaxSide = 32767;
// Fonts and images a frame does not show are kept this many frames more.
constexpr std::uint64_t kKeepFrames = 120;
// A band is worth a thread from this many rows up.
constexpr std::uint32_t kMinBandRows = 48;

}  // namespace

std::string display(const RenderError& error) {
  switch (error.kind) {
    case RenderError::Kind::Target:
      return "destino: " + error.detail;
    case RenderError::Kind::Encoding:
      return "escena mal codificada: " + error.detail;
    case RenderError::Kind::Rasteriser:
      return "cairo: " + error.detail;
  }
  return error.detail;
}

struct Renderer::State {
  RendererOptions options;
  FontCache fonts;
  ImageCache images;
  Program program;
  std::uint64_t frame = 0;
  std::optional<tbb::task_arena> arena;
};

Renderer::Renderer(RendererOptions options) : state_(std::make_unique<State>()) {
  state_->options = options;
  if (options.threads > 1) state_->arena.emplace(static_cast<int>(options.threads));
}

Renderer::~Renderer() = default;

void Renderer::mark_image_dirty(std::uint64_t image_id) { state_->images.mark_dirty(image_id); }

std::size_t Renderer::cached_images() const { return state_->images.size(); }
std::size_t Renderer::cached_faces() const { return state_->fonts.faces(); }

std::expected<void, RenderError> Renderer::render(const dravel_scene::Scene& scene,
                                                  const RenderParams& params, PixelTarget target) {
  State& s = *state_;
  const std::uint32_t w = params.width;
  const std::uint32_t h = params.height;
  if (w > kMaxSide || h > kMaxSide) {
    return std::unexpected(
        RenderError{RenderError::Kind::Target,
                    fmt::format("{} × {} pasa de {} píxeles por lado", w, h, kMaxSide)});
  }
  if (w == 0 || h == 0) return {};
  if (target.stride % 4 != 0 || target.stride < std::size_t(w) * 4 ||
      target.pixels.size() < target.stride * (h - 1) + std::size_t(w) * 4) {
    return std::unexpected(RenderError{RenderError::Kind::Target,
                                       fmt::format("{} bytes con paso {} no caben {} × {} píxeles",
                                                   target.pixels.size(), target.stride, w, h)});
  }
  if (auto decoded = decode(scene.encoding(), s.fonts, s.images, s.frame, s.program); !decoded) {
    s.fonts.end_frame(s.frame, kKeepFrames);
    s.images.end_frame(s.frame, kKeepFrames);
    ++s.frame;
    return decoded;
  }

  // The renderer's threads, at most the frame's. One thread asks nothing of the thread pool,
  // which would start it.
  unsigned threads = params.threads == 1 ? 1 : s.options.threads;
  if (threads == 0) threads = static_cast<unsigned>(tbb::this_task_arena::max_concurrency());
  if (params.threads != 0) threads = std::min(threads, params.threads);
  const std::uint32_t bands = std::clamp<std::uint32_t>(h / kMinBandRows, 1, std::max(threads, 1u));
  const std::uint32_t rows = (h + bands - 1) / bands;
  std::mutex error_lock;
  std::optional<RenderError> error;
  const auto draw = [&](std::uint32_t band) {
    const std::uint32_t y0 = band * rows;
    const std::uint32_t y1 = std::min(h, y0 + rows);
    if (y0 >= y1) return;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        target.pixels.data() + std::size_t(y0) * target.stride, CAIRO_FORMAT_ARGB32,
        static_cast<int>(w), static_cast<int>(y1 - y0), static_cast<int>(target.stride));
    cairo_surface_set_device_offset(surface, 0, -static_cast<double>(y0));
    auto drawn =
        draw_band(s.program, surface, Box{0.0, double(y0), double(w), double(y1)}, params.base);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    if (!drawn) {
      std::lock_guard lock(error_lock);
      if (!error) error = drawn.error();
    }
  };
  if (bands == 1) {
    draw(0);
  } else if (kBandsOnPlainThreads) {
    std::vector<std::thread> others;
    for (std::uint32_t b = 1; b < bands; ++b) others.emplace_back(draw, b);
    draw(0);
    for (std::thread& t : others) t.join();
  } else {
    const auto run = [&] {
      tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, bands, 1),
                        [&](const tbb::blocked_range<std::uint32_t>& r) {
                          for (std::uint32_t b = r.begin(); b < r.end(); ++b) draw(b);
                        });
    };
    if (s.arena) {
      s.arena->execute(run);
    } else {
      run();
    }
  }
  s.fonts.end_frame(s.frame, kKeepFrames);
  s.images.end_frame(s.frame, kKeepFrames);
  ++s.frame;
  if (error) return std::unexpected(*error);
  return {};
}

std::expected<std::vector<std::uint8_t>, RenderError> Renderer::render(
    const dravel_scene::Scene& scene, const RenderParams& params) {
  std::vector<std::uint8_t> pixels(std::size_t(params.width) * params.height * 4);
  TRY(render(scene, params, PixelTarget{pixels, std::size_t(params.width) * 4}));
  return pixels;
}

}  // namespace dravel_scene_cairo
