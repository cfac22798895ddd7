// `Renderer`: draws a frame's vector scene into a GPU texture. The scene is rasterised on
// the CPU by the Cairo scene renderer and its pixels are uploaded into the target by the
// queue's staged write, which runs at the start of the next submission (the frame's present
// at the latest). The renderer keeps the rasteriser's image cache honest across frames by
// announcing each image identity once, and skips the raster and the upload when the target
// already holds the very same scene (same fingerprint, size, base colour and image bytes)
// and nothing has written the target since.
//
// Used by the UI thread, one frame at a time; the main window, the secondary windows and
// the over-layers share one renderer.
#pragma once

#include <dravel_hal/gpu.h>
#include <dravel_hal/hal.h>
#include <dravel_hal/surface.h>
#include <dravel_scene/scene.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

namespace dravel_raster {

// The rasteriser's name, as the error texts and the adapter line give it.
inline constexpr const char* kNombreRasterizador = "dravel-scene-cairo";

struct RasterError {
  enum class Kind : std::uint8_t { Init, Render };
  Kind kind = Kind::Render;
  std::string text;
  friend bool operator==(const RasterError&, const RasterError&) = default;
};
// "dravel-scene-cairo init: {}" and "dravel-scene-cairo render: {}".
std::string display(const RasterError& error);
// "Init(…)" and "Render(…)".
std::string depuracion(const RasterError& error);

class Renderer {
 public:
  // Writes the adapter line; the rasteriser itself needs nothing of the GPU.
  static std::expected<Renderer, RasterError> crear(const dravel_hal::Hal& hal);
  // A renderer made before its device, which `anunciar_adaptador` then names.
  static Renderer sin_device();
  // "dravel-raster: dravel-scene-cairo (cpu) sobre {backend} · {adapter} ({device type})".
  static void anunciar_adaptador(const dravel_hal::Hal& hal);
  ~Renderer();
  Renderer(Renderer&&) noexcept;
  Renderer& operator=(Renderer&&) noexcept;

  // Into the frame's drawing target, at the frame's size; and, when the frame asks for it
  // (`Frame::directo`) and the scene was rasterised, straight into its texture as well.
  std::expected<void, RasterError> render(const dravel_hal::Hal& hal,
                                          const dravel_scene::Scene& scene,
                                          dravel_hal::Frame& frame, dravel_scene::Color base);
  // Into `view`'s texture, which needs the usage CopyDst and at least width × height texels.
  std::expected<void, RasterError> render_to_view(const dravel_hal::Hal& hal,
                                                  const dravel_scene::Scene& scene,
                                                  const dravel_hal::TextureView& view,
                                                  std::uint32_t width, std::uint32_t height,
                                                  dravel_scene::Color base);

  // Rasterises the scene at that size, on the calling thread alone, while there is no target
  // yet (the device is still being made); the next `render` or `render_to_view`, when it is
  // of the very same scene at that size, uploads these pixels instead of rasterising again.
  // Any later render forgets them.
  std::expected<void, RasterError> adelantar(const dravel_scene::Scene& scene, std::uint32_t width,
                                             std::uint32_t height, dravel_scene::Color base);

  // Pixels drawn ahead that a `render` wrote straight into its frame's texture are owed to
  // the frame's drawing target: staged here, before a pass on the target. Every later
  // render stages them first, or forgets them when it draws another scene over that target;
  // nothing when nothing is owed.
  void subir_pendiente(const dravel_hal::Hal& hal);

  // The image identities announced to the rasteriser, in order.
  const std::vector<std::uint64_t>& anunciadas() const;
  // How many scenes were rasterised, and how many uploads were staged, so far.
  std::uint64_t rasterizados() const;
  std::uint64_t subidas() const;

 private:
  struct State;
  explicit Renderer(std::unique_ptr<State> state);
  std::expected<void, RasterError> dibujar(const dravel_hal::Hal& hal,
                                           const dravel_scene::Scene& scene,
                                           const dravel_hal::TextureView& view, std::uint32_t width,
                                           std::uint32_t height, dravel_scene::Color base,
                                           dravel_hal::Frame* directo);

  std::unique_ptr<State> state_;
};

}  // namespace dravel_raster
