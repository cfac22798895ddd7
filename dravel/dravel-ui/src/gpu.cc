// The system's GPU stack: the GPU layer's device, window surface and compositors, and the
// Cairo-backed vector renderer, behind the runtime's frame operations.
#include "gpu.h"

#include <base/try.h>
#include <dravel_hal/blur.h>
#include <dravel_hal/color_filter.h>
#include <dravel_hal/overlay.h>
#include <dravel_raster/renderer.h>

#include <future>
#include <optional>

namespace dravel_ui::gpu {

namespace {

using namespace dravel_hal;

// The step's error, with the text the GPU layer or the renderer gives its own.
ErrorGpu de_hal(ErrorGpu::Paso paso, const HalError& error) { return {paso, display(error)}; }
ErrorGpu de_raster(ErrorGpu::Paso paso, const dravel_raster::RasterError& error) {
  return {paso, dravel_raster::display(error)};
}

class VentanaDeShell final : public Ventana {
 public:
  explicit VentanaDeShell(Window& window) : window_(window) {}
  TamanoFisico tamano_interior() const override {
    const PhysicalSize size = window_.inner_size();
    return {size.width, size.height};
  }
  XlibHandles xlib() const override {
    const X11Handles h = window_.x11_handles();
    return {h.display, h.window};
  }

 private:
  Window& window_;
};

struct Scratch {
  Texture texture;
  TextureView view;
  uint32_t width = 0;
  uint32_t height = 0;
};

// The frame being drawn on a window surface, and the encoder of its GPU passes, made when
// the first of them runs.
struct EnCurso {
  std::optional<Frame> frame;
  std::optional<CommandEncoder> encoder;

  // Encoder before frame: what is recorded against the frame goes first.
  void soltar() {
    encoder.reset();
    frame.reset();
  }
  std::expected<PhysicalSize, SurfaceError> adquirir(WindowSurface& surface) {
    soltar();
    frame.emplace(TRY(surface.acquire()));
    return PhysicalSize{frame->width, frame->height};
  }
  std::expected<void, ErrorGpu> render(dravel_raster::Renderer& renderer, const Hal& hal,
                                       const dravel_scene::Scene& scene, dravel_scene::Color base) {
    auto hecho = renderer.render(hal, scene, *frame, base);
    if (!hecho) return std::unexpected(de_raster(ErrorGpu::Paso::Render, hecho.error()));
    return {};
  }
  // For a GPU pass on the frame's drawing target, which its present then copies onto the
  // texture.
  CommandEncoder& encoder_de(const Hal& hal, const char* label) {
    if (frame) frame->escrito = false;
    if (!encoder) encoder.emplace(hal.device.create_command_encoder(label));
    return *encoder;
  }
  void enviar(const Hal& hal) {
    if (!encoder) return;
    hal.queue.submit(encoder->finish());
    encoder.reset();
  }
  void presentar(WindowSurface& surface, const Hal& hal) {
    encoder.reset();
    if (!frame) return;
    Frame presented = std::move(*frame);
    frame.reset();
    surface.present(std::move(presented), hal);
  }
};

class PilaReal;

// A secondary window's surface: its own window surface, drawn with the stack's renderer.
class SuperficieReal final : public SurfaceSecundaria {
 public:
  SuperficieReal(PilaReal& pila, std::shared_ptr<const Ventana> ventana, WindowSurface surface,
                 uint64_t generacion)
      : pila_(pila),
        ventana_(std::move(ventana)),
        surface_(std::move(surface)),
        generacion_(generacion) {}
  ~SuperficieReal() override { curso_.soltar(); }

  void resize(PhysicalSize size) override { surface_.resize(size.width, size.height); }
  PhysicalSize configurada() const override {
    return {surface_.configuration().width, surface_.configuration().height};
  }
  std::expected<PhysicalSize, SurfaceError> adquirir() override;
  void descartar() override { curso_.soltar(); }

 private:
  std::expected<void, ErrorGpu> render(const dravel_scene::Scene& scene,
                                       dravel_scene::Color base) override;
  void gpu_painter(const dravel_compositor::GpuPainter& painter,
                   dravel_compositor::PaintRect rect) override;
  void enviar() override;
  void presentar() override;

  PilaReal& pila_;
  std::shared_ptr<const Ventana> ventana_;
  WindowSurface surface_;
  uint64_t generacion_;  // the stack's device it was made with
  EnCurso curso_;
};

class PilaReal final : public PilaGpu {
 public:
  explicit PilaReal(FabricaRehacer rehacer) : rehacer_(std::move(rehacer)) {
    if (!rehacer_) rehacer_ = &Hal::recreate_for_window;
  }
  ~PilaReal() override {
    // A device still being made is waited for.
    if (hal_en_curso_.valid()) hal_en_curso_.wait();
    // What was made on the device goes before it.
    curso_.soltar();
    scratch_.reset();
    overlay_.reset();
    blur_.reset();
    filtro_.reset();
    renderer_.reset();
    surface_.reset();
  }

  // The device is made on a thread of its own, before the window: it needs none, and that
  // thread never speaks to the X server. The window's surface is made on the UI thread, once
  // the window is shown: the surface speaks to the server over the shell's own connection,
  // and a driver's request on it from another thread waits for Xlib's lock, which the shell
  // holds for as long as it waits for the window to be mapped; the window manager that maps
  // it may be coming up still, and the two would wait for each other for ever.
  bool empezar_hal() override {
    hal_en_curso_ = std::async(std::launch::async, [] { return Hal::para_ventanas(); });
    return true;
  }
  std::expected<void, ErrorGpu> crear_hal(Window& window) override {
    ventana_ = std::make_shared<VentanaDeShell>(window);
    std::expected<Hal, HalError> hal =
        hal_en_curso_.valid() ? hal_en_curso_.get() : Hal::new_con_display(ventana_);
    if (!hal) return std::unexpected(de_hal(ErrorGpu::Paso::Hal, hal.error()));
    hal_ = std::move(*hal);
    return {};
  }
  std::expected<void, ErrorGpu> crear_surface(Window&) override {
    std::expected<WindowSurface, HalError> surface = WindowSurface::crear(*hal_, ventana_);
    if (!surface) return std::unexpected(de_hal(ErrorGpu::Paso::Surface, surface.error()));
    surface_.emplace(std::move(*surface));
    return {};
  }
  std::expected<void, ErrorGpu> crear_renderer() override {
    // A renderer that rasterised ahead of the device is kept, with its caches.
    if (renderer_) {
      dravel_raster::Renderer::anunciar_adaptador(*hal_);
      return {};
    }
    auto renderer = dravel_raster::Renderer::crear(*hal_);
    if (!renderer) return std::unexpected(de_raster(ErrorGpu::Paso::Renderer, renderer.error()));
    renderer_.emplace(std::move(*renderer));
    return {};
  }
  void adelantar(const dravel_scene::Scene& scene, uint32_t width, uint32_t height,
                 dravel_scene::Color base) override {
    if (!renderer_) renderer_.emplace(dravel_raster::Renderer::sin_device());
    // A failure is the render's to report: it rasterises again.
    (void)renderer_->adelantar(scene, width, height, base);
  }
  // The passes' pipelines are compiled at their first use: most screens never blur, filter
  // or compose an over-layer, and the first present need not wait for them.
  void crear_pases() override {}
  std::expected<std::unique_ptr<SurfaceSecundaria>, ErrorGpu> surface_secundaria(
      Window& window) override {
    auto ventana = std::make_shared<VentanaDeShell>(window);
    auto surface = WindowSurface::crear(*hal_, ventana);
    if (!surface) return std::unexpected(de_hal(ErrorGpu::Paso::Surface, surface.error()));
    return std::make_unique<SuperficieReal>(*this, std::move(ventana), std::move(*surface),
                                            generacion_);
  }

  void resize(PhysicalSize size) override {
    if (surface_) surface_->resize(size.width, size.height);
  }
  std::expected<PhysicalSize, SurfaceError> adquirir() override {
    return curso_.adquirir(*surface_);
  }
  void descartar() override { curso_.soltar(); }

  void soltar_vk_surface() override {
    if (surface_) surface_->soltar_vk_surface();
  }
  uint64_t rasterizados() const override {
    return rasterizados_ + (renderer_ ? renderer_->rasterizados() : 0);
  }
  std::expected<void, ErrorGpu> rehacer(Window&) override {
    curso_.soltar();
    auto nuevo = rehacer_(ventana_);
    if (!nuevo) return std::unexpected(de_hal(ErrorGpu::Paso::Hal, nuevo.error()));
    auto& [hal, surface] = *nuevo;
    auto renderer = dravel_raster::Renderer::crear(hal);
    if (!renderer) return std::unexpected(de_raster(ErrorGpu::Paso::Renderer, renderer.error()));
    overlay_.reset();
    blur_.reset();
    filtro_.reset();
    scratch_.reset();
    surface_.emplace(std::move(surface));
    rasterizados_ += renderer_ ? renderer_->rasterizados() : 0;
    renderer_.emplace(std::move(*renderer));
    hal_.emplace(std::move(hal));
    ++generacion_;
    return {};
  }

  const Hal& hal() const { return *hal_; }
  dravel_raster::Renderer& renderer() { return *renderer_; }
  uint64_t generacion() const { return generacion_; }

 private:
  // The steps of a frame, in the order `dibujar` takes them.
  std::expected<void, ErrorGpu> render(const dravel_scene::Scene& scene,
                                       dravel_scene::Color base) override {
    return curso_.render(*renderer_, *hal_, scene, base);
  }
  void blur(const dravel_layout::Rect& r, float sigma) override {
    pase(blur_).blur(hal_->device, hal_->queue, encoder(), curso_.frame->target,
                     curso_.frame->width, curso_.frame->height, r.x, r.y, r.w, r.h, sigma);
  }
  void filtro_color(const dravel_layout::Rect& r, const std::array<float, 20>& matrix) override {
    pase(filtro_).apply(hal_->device, hal_->queue, encoder(), curso_.frame->target,
                        curso_.frame->width, curso_.frame->height, r.x, r.y, r.w, r.h, matrix);
  }
  void gpu_painter(const dravel_compositor::GpuPainter& painter,
                   dravel_compositor::PaintRect rect) override {
    dravel_compositor::GpuPaintTarget target{hal_->device, hal_->queue, encoder(),
                                             curso_.frame->target};
    (*painter)(target, rect, curso_.frame->width, curso_.frame->height);
  }
  bool scratch(uint32_t width, uint32_t height) override {
    if (scratch_ && scratch_->width == width && scratch_->height == height) return true;
    TextureDescriptor d;
    d.label = "dravel-ui-over-scratch";
    d.size = {width, height, 1};
    d.format = TextureFormat::Rgba8Unorm;
    // The renderer uploads its raster, hence the copy destination as well.
    d.usage = TextureUsage::TextureBinding | TextureUsage::StorageBinding |
              TextureUsage::RenderAttachment | TextureUsage::CopyDst;
    Texture texture = hal_->device.create_texture(d);
    TextureView view = texture.create_view();
    scratch_ = Scratch{std::move(texture), std::move(view), width, height};
    return false;
  }
  std::expected<void, ErrorGpu> render_scratch(const dravel_scene::Scene& scene) override {
    auto hecho = renderer_->render_to_view(*hal_, scene, scratch_->view, scratch_->width,
                                           scratch_->height, dravel_scene::Color::rgba(0, 0, 0, 0));
    if (!hecho) return std::unexpected(de_raster(ErrorGpu::Paso::Render, hecho.error()));
    return {};
  }
  void componer_scratch(float x, float y, float width, float height) override {
    if (!scratch_) return;
    pase(overlay_).composite_rect(hal_->device, hal_->queue, encoder(), curso_.frame->target,
                                  scratch_->view, x, y, width, height, curso_.frame->width,
                                  curso_.frame->height);
  }
  void enviar() override { curso_.enviar(*hal_); }
  void presentar() override {
    // A frame was acquired only from a surface.
    if (surface_)
      curso_.presentar(*surface_, *hal_);
    else
      curso_.soltar();
  }

  // A pass draws on the frame's drawing target, which must hold the frame first.
  CommandEncoder& encoder() {
    if (renderer_) renderer_->subir_pendiente(*hal_);
    return curso_.encoder_de(*hal_, "dravel-ui-gpu-paint");
  }
  template <typename Pase>
  Pase& pase(std::optional<Pase>& hecho) {
    if (!hecho) hecho.emplace(hal_->device);
    return *hecho;
  }

  FabricaRehacer rehacer_;
  std::future<std::expected<Hal, HalError>> hal_en_curso_;  // from `empezar_hal`
  uint64_t generacion_ = 0;                                 // how many rebuilds replaced the device
  uint64_t rasterizados_ = 0;                               // by the renderers a rebuild replaced
  std::shared_ptr<const Ventana> ventana_;
  std::optional<Hal> hal_;
  std::optional<WindowSurface> surface_;
  std::optional<dravel_raster::Renderer> renderer_;
  std::optional<OverlayCompositor> overlay_;
  std::optional<BlurCompositor> blur_;
  std::optional<ColorFilterCompositor> filtro_;
  std::optional<Scratch> scratch_;
  EnCurso curso_;
};

std::expected<PhysicalSize, SurfaceError> SuperficieReal::adquirir() {
  curso_.soltar();
  // Its device was replaced: nothing made on it may be drawn with the new one.
  if (generacion_ != pila_.generacion())
    return std::unexpected(SurfaceError::of(SurfaceError::Kind::DeviceLost));
  return curso_.adquirir(surface_);
}

std::expected<void, ErrorGpu> SuperficieReal::render(const dravel_scene::Scene& scene,
                                                     dravel_scene::Color base) {
  return curso_.render(pila_.renderer(), pila_.hal(), scene, base);
}

void SuperficieReal::gpu_painter(const dravel_compositor::GpuPainter& painter,
                                 dravel_compositor::PaintRect rect) {
  const Hal& hal = pila_.hal();
  dravel_compositor::GpuPaintTarget target{
      hal.device, hal.queue, curso_.encoder_de(hal, "dravel-ui-sec-gpu"), curso_.frame->target};
  (*painter)(target, rect, curso_.frame->width, curso_.frame->height);
}

void SuperficieReal::enviar() { curso_.enviar(pila_.hal()); }

void SuperficieReal::presentar() { curso_.presentar(surface_, pila_.hal()); }

}  // namespace

std::shared_ptr<const Ventana> ventana_hal(Window& window) {
  return std::make_shared<VentanaDeShell>(window);
}
std::shared_ptr<const Ventana> ventana_hal(const std::shared_ptr<Window>& window) {
  return ventana_hal(*window);
}

std::unique_ptr<PilaGpu> pila_real(FabricaRehacer rehacer) {
  return std::make_unique<PilaReal>(std::move(rehacer));
}

}  // namespace dravel_ui::gpu
