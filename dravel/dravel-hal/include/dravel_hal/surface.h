// Window and raw surfaces: the swapchain's format (with `DRAVEL_COLOR`) and present mode
// (with `DRAVEL_PRESENT_MODE`, both read at each choice), its configuration inside an error
// scope, the two 8-bit RGBA intermediate targets every frame is drawn into, the blitter that
// copies the first onto the swapchain texture at present, and the acquire that turns every
// platform failure into a `SurfaceError`.
//
// Thread safety: the UI thread only; the one value shared with another thread is the
// device-lost flag of the `Hal`, which `WindowSurface::present` reads.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dravel_hal/gpu.h"
#include "dravel_hal/hal.h"
#include "dravel_hal/plataforma.h"
#include "dravel_hal/ventana.h"

namespace dravel_hal {

struct SurfaceError {
  enum class Kind : uint8_t { Lost, Outdated, OutOfMemory, Timeout, Occluded, DeviceLost, Other };
  Kind kind = Kind::Other;
  std::string text;  // for Other

  static SurfaceError of(Kind kind) { return {kind, {}}; }
  friend bool operator==(const SurfaceError&, const SurfaceError&) = default;
};
// "surface lost", …, "ventana tapada (no es falla: saltear el cuadro)", "surface error: {}".
std::string display(const SurfaceError& error);
// The variant's name; `Other` with its text in parentheses.
std::string depuracion(const SurfaceError& error);

// The requested colour depth of the swapchain.
enum class ColorTarget : uint8_t { Srgb8, Rgb10, Float16 };
// "srgb8", "rgb10", "float16".
std::string_view nombre(ColorTarget target);
// The target's own formats, in order of preference.
std::span<const TextureFormat> formatos(ColorTarget target);
// The targets tried in order when `target` is asked for.
std::span<const ColorTarget> cadena(ColorTarget target);

// `DRAVEL_COLOR`: the target asked for, or none.
std::optional<ColorTarget> objetivo_pedido();
// The first of the target's chain that `offered` has, or none.
std::optional<TextureFormat> elegir_formato(std::span<const TextureFormat> offered,
                                            ColorTarget target);
// The line that says what became of the asked target.
std::string informe_formato(ColorTarget target, std::optional<TextureFormat> chosen,
                            std::span<const TextureFormat> offered);
// The swapchain format for `offered`: the asked target's chain (8-bit when none is asked),
// else the first offered. When a target was asked, writes "dravel-hal[label]: " and the report.
std::optional<TextureFormat> formato_de_swapchain(std::span<const TextureFormat> offered,
                                                  std::string_view label);
// `DRAVEL_PRESENT_MODE` when offered, else Mailbox when offered, else Fifo.
PresentMode choose_present_mode(std::span<const PresentMode> offered);

// Configures `surface` inside a validation error scope: the failure, or the captured error's
// text as a `Configure` error.
std::expected<void, PlataformaError> configure_checked(const Device& device,
                                                       PlatformSurface& surface,
                                                       const SurfaceConfiguration& configuration);

// An intermediate target "dravel-intermediate": Rgba8Unorm, sampled, storage, render
// attachment and copy destination (the renderer uploads its pixels into it).
struct Intermedia {
  Texture texture;
  TextureView view;
};
Intermedia create_intermediate(const Device& device, uint32_t width, uint32_t height);
// The same inside a validation error scope: the captured error's text as an `Intermediate`
// error.
std::expected<Intermedia, PlataformaError> create_intermediate_checked(const Device& device,
                                                                       uint32_t width,
                                                                       uint32_t height);

struct Frame;

// Copies a whole Rgba8Unorm source onto a target of the blitter's format. For an sRGB target
// it decodes the source first, since the target encodes on write and the source already
// holds encoded values.
class Blitter {
 public:
  Blitter() = default;
  Blitter(const Device& device, TextureFormat format);
  void copiar(const Device& device, CommandEncoder& encoder, const TextureView& source,
              const TextureView& target) const;
  // Copies the frame's drawing target onto its texture in an encoder of its own, submitted;
  // false, with nothing done, when the texture's swapchain is gone.
  bool copiar_y_enviar(const Hal& hal, const char* label, const Frame& frame) const;
  // Copies `source` once onto a small target of the blit's format, submitted: a driver
  // that compiles its shaders at their first draw (lavapipe) does so now, not in the way of
  // a later frame's present.
  void calentar(const Hal& hal, const TextureView& source) const;
  TextureFormat format() const { return format_; }

 private:
  RenderPipeline pipeline_;
  BindGroupLayout layout_;
  TextureFormat format_ = TextureFormat::Bgra8Unorm;
};

// The swapchain textures of frames dropped without being presented, kept by their surface.
struct Devueltas;

// What a successful acquire hands out. The intermediate views stay alive with the frame when
// a resize replaces the surface's targets.
//
// A swapchain lends only so many textures, and one that is never presented stays lent: a
// frame dropped without being presented (a failed render, a loss, any frame given up) hands
// its texture back to its surface, whose next acquire hands it out again.
struct Frame {
  SurfaceTexture texture;
  TextureView view;
  TextureView target;  // the drawing target, copied onto the texture at present
  TextureView second;
  uint32_t width = 0;
  uint32_t height = 0;
  // The intermediate textures behind `target` and `second`, for uploads into them.
  Texture target_texture;
  Texture second_texture;
  // Where the texture goes back when the frame is dropped; empty once it is presented.
  std::weak_ptr<Devueltas> devolver;
  // Whether the frame's pixels should go straight into `texture` as well as into `target`
  // (`escribir_en_textura`): so for a surface's frames until its blit has been drawn once,
  // which spares the first present the blit, and with it a driver's compile of the blit's
  // shaders at their first draw (lavapipe).
  bool directo = false;
  // Set once `texture` holds the frame's pixels: its present then copies nothing onto it. A
  // GPU pass drawn on `target` afterwards clears it.
  bool escrito = false;

  Frame() = default;
  Frame(Frame&&) noexcept = default;
  // The texture this frame holds goes back first.
  Frame& operator=(Frame&& other) noexcept;
  ~Frame();

 private:
  void devolver_textura() noexcept;
};

// Writes `rgba` (premultiplied RGBA8 texels of the frame's size, rows packed) straight into
// the frame's texture in the texture's byte order, staged for the next submission, and sets
// `escrito`. Only a Bgra8Unorm or Rgba8Unorm texture made for copies takes it: false, with
// nothing staged, for any other, or for texels that do not fill the frame.
bool escribir_en_textura(const Queue& queue, Frame& frame, std::span<const uint8_t> rgba);

class Surface {
 public:
  virtual ~Surface() = default;
  virtual void resize(uint32_t width, uint32_t height) = 0;
  virtual std::expected<Frame, SurfaceError> acquire() = 0;
  virtual void present(Frame frame, const Hal& hal) = 0;
};

class WindowSurface : public Surface {
 public:
  // A platform surface for the window on the `Hal`'s instance, then `from_surface`.
  static std::expected<WindowSurface, HalError> crear(const Hal& hal,
                                                      std::shared_ptr<const Ventana> window);
  static std::expected<WindowSurface, HalError> from_surface(
      const Hal& hal, std::shared_ptr<const Ventana> window,
      std::unique_ptr<PlatformSurface> surface);

  WindowSurface(WindowSurface&&) noexcept = default;
  WindowSurface& operator=(WindowSurface&&) noexcept = default;

  void resize(uint32_t width, uint32_t height) override;
  std::expected<Frame, SurfaceError> acquire() override;
  void present(Frame frame, const Hal& hal) override;

  // Releases the platform surface; every later acquire answers DeviceLost.
  void soltar_vk_surface();

  const SurfaceConfiguration& configuration() const { return configuration_; }
  bool has_platform_surface() const { return surface_ != nullptr; }
  bool device_lost_latch() const { return latch_; }

 private:
  WindowSurface() = default;
  // Made at its first use: the first frames may go straight into their textures.
  const Blitter& blitter(const Hal& hal);
  std::expected<Frame, SurfaceError> frame_from(SurfaceTexture texture) const;
  std::expected<Frame, SurfaceError> recover(SurfaceStatus status);

  std::unique_ptr<PlatformSurface> surface_;
  // Released before the platform surface whose textures it holds.
  std::shared_ptr<Devueltas> devueltas_;
  SurfaceConfiguration configuration_;
  std::shared_ptr<const Ventana> window_;
  std::optional<Device> device_;
  std::optional<Instance> instance_;
  DeviceLostFlag device_lost_;
  std::optional<Blitter> blitter_;
  Intermedia first_;
  Intermedia second_;
  bool latch_ = false;
  bool blit_dibujado_ = false;  // the blit has been drawn once, warm on any driver
};

// A surface made from raw platform handles with an explicit size, for hosts that hand over a
// ready-made native surface. It makes its platform surface again from the handles when a
// configuration fails, and has no device-lost latch.
class RawSurface : public Surface {
 public:
  // Makes a new platform surface on an instance; by default a Vulkan one from the handles,
  // its failure prefixed with "vkCreateXlibSurfaceKHR: ".
  using Fabrica = std::function<std::expected<std::unique_ptr<PlatformSurface>, PlataformaError>(
      const Instance&)>;

  static std::expected<RawSurface, HalError> from_surface(const Hal& hal,
                                                          std::unique_ptr<PlatformSurface> surface,
                                                          XlibHandles handles, uint32_t width,
                                                          uint32_t height, Fabrica fabrica = {});

  RawSurface(RawSurface&&) noexcept = default;
  RawSurface& operator=(RawSurface&&) noexcept = default;

  // A new platform surface, configured; the old one stays when this fails.
  std::expected<void, PlataformaError> recreate();

  void resize(uint32_t width, uint32_t height) override;
  std::expected<Frame, SurfaceError> acquire() override;
  void present(Frame frame, const Hal& hal) override;

  const SurfaceConfiguration& configuration() const { return configuration_; }

 private:
  RawSurface() = default;

  std::unique_ptr<PlatformSurface> surface_;
  std::shared_ptr<Devueltas> devueltas_;
  SurfaceConfiguration configuration_;
  std::optional<Device> device_;
  std::optional<Instance> instance_;
  XlibHandles handles_;
  Fabrica fabrica_;
  Blitter blitter_;
  Intermedia first_;
  Intermedia second_;
};

}  // namespace dravel_hal
