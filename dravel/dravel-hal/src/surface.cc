// Window and raw surfaces: format and present-mode choice, configuration, intermediate
// targets, the blitter, acquire with its one recovery, and present.
#include "dravel_hal/surface.h"

#include <base/entorno.h>
#include <base/nombres.h>
#include <base/texto.h>
#include <base/try.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "dravel_hal/aviso.h"
#include "dravel_hal/entorno.h"
#include "shaders.h"

namespace dravel_hal {

// Acquired textures that dropped frames gave back. An image stays acquired until it is presented,
// so without this pool each dropped frame would take one out of circulation until the swapchain
// had none left to give. The surface owns the pool and its frames refer to it weakly.
struct Devueltas {
  std::vector<SurfaceTexture> texturas;  // in the order they came back

  // The first texture handed back that its swapchain still has, if any.
  std::optional<SurfaceTexture> tomar() {
    while (!texturas.empty()) {
      SurfaceTexture texture = std::move(texturas.front());
      // Moved-from entries are erased whether or not they are usable, so the pool is empty when
      // nothing is returned.
      texturas.erase(texturas.begin());
      // Releasing a swapchain clears the image of its textures, which makes entries left over from
      // it invalid; they are skipped.
      if (texture.texture.valid()) return texture;
    }
    return std::nullopt;
  }
};

namespace {

constexpr const char* kColor = "DRAVEL_COLOR";
constexpr const char* kPresentMode = "DRAVEL_PRESENT_MODE";

std::string lista(std::span<const TextureFormat> formats) {
  std::string out = "[";
  for (size_t i = 0; i < formats.size(); ++i) {
    if (i) out += ", ";
    out += nombre(formats[i]);
  }
  return out + "]";
}

bool ofrece(std::span<const TextureFormat> offered, TextureFormat format) {
  return std::find(offered.begin(), offered.end(), format) != offered.end();
}

template <typename T>
bool tiene(std::span<const T> list, T value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// A minimised window can have a side of 0, and a texture or swapchain of that size cannot be made.
uint32_t al_menos_uno(uint32_t value) { return value == 0 ? 1 : value; }

// Builds a frame around an acquired texture and the surface's current intermediates. The frame
// keeps its own handles to both, so a resize that replaces them does not pull them from under it.
Frame armar_frame(SurfaceTexture texture, const Intermedia& first, const Intermedia& second,
                  const SurfaceConfiguration& configuration,
                  const std::shared_ptr<Devueltas>& devueltas) {
  Frame frame;
  frame.devolver = devueltas;
  // The view is made first, since the next line but one moves the texture away from the parameter.
  frame.view = texture.texture.create_view();
  frame.texture = std::move(texture);
  frame.target = first.view;
  frame.second = second.view;
  // These are the configured sizes, equal to the intermediates'; the swapchain's texture may have
  // another extent where the window fixes it.
  frame.width = configuration.width;
  frame.height = configuration.height;
  frame.target_texture = first.texture;
  frame.second_texture = second.texture;
  return frame;
}

// What an answer other than a texture means at once; none for Outdated and Lost, which
// call for a recovery.
std::optional<SurfaceError> error_directo(SurfaceStatus status) {
  switch (status) {
    case SurfaceStatus::Timeout:
      return SurfaceError::of(SurfaceError::Kind::Timeout);
    case SurfaceStatus::Occluded:
      return SurfaceError::of(SurfaceError::Kind::Occluded);
    // No kind matches this status, so its name travels as the text of `Other`.
    case SurfaceStatus::Validation:
      return SurfaceError{SurfaceError::Kind::Other, std::string(nombre(status))};
    default:
      return std::nullopt;
  }
}

// A suboptimal texture can still be drawn and presented, so it counts as a success and does not
// start a recovery.
bool con_textura(SurfaceStatus status) {
  return status == SurfaceStatus::Good || status == SurfaceStatus::Suboptimal;
}

}  // namespace

// ---- Frames -------------------------------------------------------------------------------

void Frame::devolver_textura() noexcept {
  // The lock fails when the surface is already gone; the texture is then simply released with the
  // frame.
  std::shared_ptr<Devueltas> devueltas = devolver.lock();
  // Clearing the link makes a second call do nothing, so a texture is handed back at most once.
  devolver.reset();
  if (devueltas && texture.texture.valid()) devueltas->texturas.push_back(std::move(texture));
}

// The frame's own texture goes back to its pool before it is overwritten. Moving `devolver`
// empties it in `other`, whose destructor then hands nothing back.
Frame& Frame::operator=(Frame&& other) noexcept {
  if (this == &other) return *this;
  devolver_textura();
  texture = std::move(other.texture);
  view = std::move(other.view);
  target = std::move(other.target);
  second = std::move(other.second);
  width = other.width;
  height = other.height;
  target_texture = std::move(other.target_texture);
  second_texture = std::move(other.second_texture);
  devolver = std::move(other.devolver);
  directo = other.directo;
  escrito = other.escrito;
  return *this;
}

// A frame dropped without being presented returns its texture here. present() clears `devolver`
// beforehand, so presented frames do not.
Frame::~Frame() { devolver_textura(); }

// ---- Errors and targets -------------------------------------------------------------------

namespace {

// Each kind's text and debug form; {texto} is the error's text, which only `Other` carries.
constexpr auto kNombresError = base::nombres<SurfaceError::Kind>({
    {SurfaceError::Kind::Lost, "surface lost", "Lost"},
    {SurfaceError::Kind::Outdated, "surface outdated", "Outdated"},
    {SurfaceError::Kind::OutOfMemory, "surface out of memory", "OutOfMemory"},
    {SurfaceError::Kind::Timeout, "surface timeout", "Timeout"},
    {SurfaceError::Kind::Occluded, "ventana tapada (no es falla: saltear el cuadro)", "Occluded"},
    {SurfaceError::Kind::DeviceLost, "device lost (full GPU-stack rebuild required)", "DeviceLost"},
    {SurfaceError::Kind::Other, "surface error: {texto}", "Other({texto})"},
});

// The template is picked at run time, hence `fmt::runtime`. The error's text goes in as an
// argument, so braces inside it are printed as they are, and templates without {texto} ignore it.
std::string llenar(std::string_view plantilla, const SurfaceError& error) {
  return fmt::format(fmt::runtime(plantilla), fmt::arg("texto", error.text));
}

}  // namespace

// The first template is for display(), the second for depuracion(): a `Device` error with the text
// "x" reads "x" in one and "Device(x)" in the other.
constexpr auto kNombresPlataforma = base::nombres<PlataformaError::Kind>({
    {PlataformaError::Kind::Device, "{texto}", "Device({texto})"},
    {PlataformaError::Kind::Surface, "{texto}", "Surface({texto})"},
    {PlataformaError::Kind::Configure, "{texto}", "Configure({texto})"},
    {PlataformaError::Kind::Intermediate, "{texto}", "Intermediate({texto})"},
});

std::string display(const PlataformaError& error) {
  return fmt::format(fmt::runtime(kNombresPlataforma.texto(error.kind)),
                     fmt::arg("texto", error.text));
}

std::string depuracion(const PlataformaError& error) {
  return fmt::format(fmt::runtime(kNombresPlataforma.depuracion(error.kind)),
                     fmt::arg("texto", error.text));
}

std::string display(const SurfaceError& error) {
  return llenar(kNombresError.texto(error.kind), error);
}

std::string depuracion(const SurfaceError& error) {
  return llenar(kNombresError.depuracion(error.kind), error);
}

std::string_view nombre(ColorTarget target) {
  switch (target) {
    case ColorTarget::Srgb8:
      return "srgb8";
    case ColorTarget::Rgb10:
      return "rgb10";
    case ColorTarget::Float16:
      return "float16";
  }
  return "?";
}

// Formats are listed by preference, so Bgra8Unorm wins over Rgba8Unorm when both are offered. The
// arrays are static, so the returned spans stay valid.
std::span<const TextureFormat> formatos(ColorTarget target) {
  static constexpr TextureFormat kSrgb8[] = {TextureFormat::Bgra8Unorm, TextureFormat::Rgba8Unorm};
  static constexpr TextureFormat kRgb10[] = {TextureFormat::Rgb10a2Unorm};
  static constexpr TextureFormat kFloat16[] = {TextureFormat::Rgba16Float};
  switch (target) {
    case ColorTarget::Srgb8:
      return kSrgb8;
    case ColorTarget::Rgb10:
      return kRgb10;
    case ColorTarget::Float16:
      return kFloat16;
  }
  return {};
}

// Gives the target followed by the lesser ones to fall back to: Rgb10 yields Rgb10 then Srgb8. A
// request is lowered when needed but not raised.
std::span<const ColorTarget> cadena(ColorTarget target) {
  static constexpr ColorTarget kChain[] = {ColorTarget::Float16, ColorTarget::Rgb10,
                                           ColorTarget::Srgb8};
  switch (target) {
    case ColorTarget::Float16:
      return std::span(kChain).subspan(0);
    case ColorTarget::Rgb10:
      return std::span(kChain).subspan(1);
    case ColorTarget::Srgb8:
      return std::span(kChain).subspan(2);
  }
  return {};
}

// Nothing means that the variable is unset or blank, which formato_de_swapchain() keeps apart from
// an explicit request for srgb8: a request is reported, a default is not.
std::optional<ColorTarget> objetivo_pedido() {
  std::optional<std::string> value = base::entorno::variable(kColor);
  if (!value) return std::nullopt;
  std::string_view trimmed = base::texto::recortar(*value);
  if (trimmed.empty()) return std::nullopt;
  const std::string word = entorno::minusculas(trimmed);
  if (word == "8" || word == "srgb" || word == "srgb8") return ColorTarget::Srgb8;
  if (word == "10" || word == "rgb10" || word == "10bit") return ColorTarget::Rgb10;
  if (word == "f16" || word == "hdr" || word == "float16") return ColorTarget::Float16;
  // An unknown word still counts as a request, so the choice made for it is reported too.
  aviso::escribir("dravel-hal: DRAVEL_COLOR={} no reconocido; uso srgb8",
                  base::texto::comillas(word));
  return ColorTarget::Srgb8;
}

// The chain decides and not the order of `offered`: for Float16 with {Rgba8Unorm, Bgra8Unorm} on
// offer, Rgba16Float and Rgb10a2Unorm are tried in vain and Bgra8Unorm is taken.
std::optional<TextureFormat> elegir_formato(std::span<const TextureFormat> offered,
                                            ColorTarget target) {
  for (ColorTarget step : cadena(target))
    for (TextureFormat format : formatos(step))
      if (ofrece(offered, format)) return format;
  return std::nullopt;
}

std::string informe_formato(ColorTarget target, std::optional<TextureFormat> chosen,
                            std::span<const TextureFormat> offered) {
  if (!chosen)
    return fmt::format("DRAVEL_COLOR={}: la surface no ofrece ningún formato", nombre(target));
  // Granted means that the format belongs to the requested target itself; one found further down
  // the chain, or taken as a last resort, is reported as degraded.
  if (ofrece(formatos(target), *chosen))
    return fmt::format("DRAVEL_COLOR={} concedido: {}", nombre(target), nombre(*chosen));
  return fmt::format(
      "DRAVEL_COLOR={} DEGRADADO a {}: la surface no ofrece ninguno de {}; ofrece {}",
      nombre(target), nombre(*chosen), lista(formatos(target)), lista(offered));
}

std::optional<TextureFormat> formato_de_swapchain(std::span<const TextureFormat> offered,
                                                  std::string_view label) {
  const std::optional<ColorTarget> asked = objetivo_pedido();
  const ColorTarget target = asked.value_or(ColorTarget::Srgb8);
  std::optional<TextureFormat> chosen = elegir_formato(offered, target);
  // The last resort. A surface that offers just Bgra8UnormSrgb matches no target, since the lists
  // hold no sRGB format, and gets it here; Blitter has a fragment shader for such targets. The
  // result is empty only when nothing is offered.
  if (!chosen && !offered.empty()) chosen = offered.front();
  if (asked) aviso::escribir("dravel-hal[{}]: {}", label, informe_formato(target, chosen, offered));
  return chosen;
}

// A requested mode counts only if the surface offers it; an unknown word or a mode not offered
// falls through to the default without a message.
PresentMode choose_present_mode(std::span<const PresentMode> offered) {
  if (std::optional<std::string> value = base::entorno::variable(kPresentMode)) {
    const std::string word = entorno::minusculas(base::texto::recortar(*value));
    std::optional<PresentMode> asked;
    if (word == "fifo" || word == "vsync") asked = PresentMode::Fifo;
    if (word == "fifo_relaxed" || word == "fiforelaxed") asked = PresentMode::FifoRelaxed;
    if (word == "mailbox") asked = PresentMode::Mailbox;
    if (word == "immediate" || word == "novsync") asked = PresentMode::Immediate;
    if (asked && tiene(offered, *asked)) return *asked;
  }
  // Mailbox replaces a waiting image with a newer one and does not tear. Fifo needs no check
  // because Vulkan requires it of every surface that can present.
  return tiene(offered, PresentMode::Mailbox) ? PresentMode::Mailbox : PresentMode::Fifo;
}

// ---- Configuration and intermediates ------------------------------------------------------

std::expected<void, PlataformaError> configure_checked(const Device& device,
                                                       PlatformSurface& surface,
                                                       const SurfaceConfiguration& configuration) {
  // An invalid configuration can show up as a raised error while the call itself reports success,
  // so both are checked. The scope is popped before the first return, which keeps pushes and pops
  // paired on each path.
  device.push_error_scope(ErrorFilter::Validation);
  auto configured = surface.configure(device, configuration);
  auto captured = device.pop_error_scope();
  // The call's own failure takes precedence over a captured error.
  if (!configured) return configured;
  if (captured && *captured)
    return std::unexpected(PlataformaError{PlataformaError::Kind::Configure, (*captured)->message});
  return {};
}

// Failures are raised on the device and not returned, so the texture that comes back may be
// invalid; create_intermediate_checked() is the variant that reports it.
Intermedia create_intermediate(const Device& device, uint32_t width, uint32_t height) {
  TextureDescriptor descriptor;
  descriptor.label = "dravel-intermediate";
  descriptor.size = {width, height, 1};
  descriptor.format = TextureFormat::Rgba8Unorm;
  // Blitter samples the texture, which needs `TextureBinding`; the other usages let it be filled
  // by a render pass, a storage write or a copy.
  descriptor.usage = TextureUsage::TextureBinding | TextureUsage::StorageBinding |
                     TextureUsage::RenderAttachment | TextureUsage::CopyDst;
  Texture texture = device.create_texture(descriptor);
  TextureView view = texture.create_view();
  return {std::move(texture), std::move(view)};
}

std::expected<Intermedia, PlataformaError> create_intermediate_checked(const Device& device,
                                                                       uint32_t width,
                                                                       uint32_t height) {
  // The scope surrounds both the texture and its view, so a validation error of either one ends up
  // in the result.
  device.push_error_scope(ErrorFilter::Validation);
  Intermedia made = create_intermediate(device, width, height);
  auto captured = device.pop_error_scope();
  if (captured && *captured)
    return std::unexpected(
        PlataformaError{PlataformaError::Kind::Intermediate, (*captured)->message});
  return made;
}

// ---- Blitter ------------------------------------------------------------------------------

Blitter::Blitter(const Device& device, TextureFormat format) : format_(format) {
  // An sRGB target encodes the values a shader writes to it, while the other formats store them as
  // given, so the two cases take different fragment shaders.
  const bool srgb =
      format == TextureFormat::Bgra8UnormSrgb || format == TextureFormat::Rgba8UnormSrgb;
  ShaderModule module = device.create_shader_module(
      {"dravel-blit",
       {{"vs", ShaderStage::Vertex, shaders::blit_vert()},
        {"fs", ShaderStage::Fragment, srgb ? shaders::blit_srgb_frag() : shaders::blit_frag()}}});
  // One texture at binding 0 and no sampler; the bind group in copiar() must match this.
  layout_ = device.create_bind_group_layout(
      {"dravel-blit-bgl",
       {{0, ShaderStage::Fragment, TextureBindingLayout{TextureSampleType::Float, false}}}});
  RenderPipelineDescriptor pipeline;
  pipeline.label = "dravel-blit";
  pipeline.layout = device.create_pipeline_layout({"dravel-blit-layout", {layout_}});
  pipeline.vertex = {module, "vs"};
  pipeline.fragment = FragmentState{module, "fs", {{format, std::nullopt, ColorWrites::All}}};
  // The pipeline is tied to `format`, so a Blitter serves only targets of the format it was built
  // with.
  pipeline_ = device.create_render_pipeline(pipeline);
}

// Only records the pass; submitting is left to the caller. The bind group is made for each call
// because the source view changes whenever a resize replaces the intermediates.
void Blitter::copiar(const Device& device, CommandEncoder& encoder, const TextureView& source,
                     const TextureView& target) const {
  BindGroup group = device.create_bind_group({"dravel-blit", layout_, {{0, source}}});
  RenderPass pass =
      encoder.begin_render_pass({"dravel-blit", {{target, LoadOp::Clear, {}, StoreOp::Store}}});
  pass.set_pipeline(pipeline_);
  pass.set_bind_group(0, group);
  // No vertex buffer is bound: the vertex shader works out the single triangle's corners from the
  // vertex index.
  pass.draw(3);
  pass.end();
}

// Draws once into a small throwaway target so that a driver which compiles at first use does it
// now. The target has the pipeline's own format, as the pass requires, and what `source` holds
// does not matter. Recorded commands keep their textures alive, so the local target may go out of
// scope after the submit.
void Blitter::calentar(const Hal& hal, const TextureView& source) const {
  TextureDescriptor descriptor;
  descriptor.label = "dravel-blit-calentar";
  descriptor.size = {16, 16, 1};
  descriptor.format = format_;
  descriptor.usage = TextureUsage::RenderAttachment;
  Texture target = hal.device.create_texture(descriptor);
  CommandEncoder encoder = hal.device.create_command_encoder("dravel-blit-calentar");
  copiar(hal.device, encoder, source, target.create_view());
  hal.queue.submit(encoder.finish());
}

// False means that nothing was recorded or submitted, and the caller has nothing to present.
bool Blitter::copiar_y_enviar(const Hal& hal, const char* label, const Frame& frame) const {
  // A texture whose swapchain a resize or a recovery replaced is gone: nothing to show.
  if (!frame.texture.texture.valid()) return false;
  CommandEncoder encoder = hal.device.create_command_encoder(label);
  copiar(hal.device, encoder, frame.target, frame.view);
  hal.queue.submit(encoder.finish());
  return true;
}

// ---- Window surface -----------------------------------------------------------------------

std::expected<WindowSurface, HalError> WindowSurface::crear(const Hal& hal,
                                                            std::shared_ptr<const Ventana> window) {
  auto surface = window->crear_superficie(hal.instance);
  if (!surface) return std::unexpected(HalError::create_surface(display(surface.error())));
  return from_surface(hal, std::move(window), std::move(*surface));
}

// Picks the configuration from what the surface offers, then configures it. `surface` is owned by
// this function until it is moved into the result, so each error return destroys it.
std::expected<WindowSurface, HalError> WindowSurface::from_surface(
    const Hal& hal, std::shared_ptr<const Ventana> window,
    std::unique_ptr<PlatformSurface> surface) {
  const TamanoFisico size = window->tamano_interior();
  const SurfaceCapabilities caps = surface->capabilities(hal.adapter);
  std::optional<TextureFormat> format = formato_de_swapchain(caps.formats, "ventana");
  if (!format)
    return std::unexpected(HalError::create_surface("la surface no ofrece ningún formato"));
  // configure() rejects a mode the surface does not offer, and with an empty list there is none to
  // choose.
  if (caps.alpha_modes.empty())
    return std::unexpected(HalError::create_surface("la surface no ofrece ningún modo alfa"));
  WindowSurface out;
  out.configuration_.format = *format;
  out.configuration_.width = al_menos_uno(size.width);
  out.configuration_.height = al_menos_uno(size.height);
  out.configuration_.present_mode = choose_present_mode(caps.present_modes);
  // capabilities() of the Vulkan surface lists Opaque first, so an opaque window is chosen where
  // possible.
  out.configuration_.alpha_mode = caps.alpha_modes.front();
  out.first_ = create_intermediate(hal.device, out.configuration_.width, out.configuration_.height);
  if (auto configured = configure_checked(hal.device, *surface, out.configuration_); !configured)
    return std::unexpected(HalError::create_surface(display(configured.error())));
  out.surface_ = std::move(surface);
  out.devueltas_ = std::make_shared<Devueltas>();
  out.window_ = std::move(window);
  out.device_ = hal.device;
  out.instance_ = hal.instance;
  out.device_lost_ = hal.device_lost;
  out.second_ =
      create_intermediate(hal.device, out.configuration_.width, out.configuration_.height);
  return out;
}

// Makes both intermediates before touching any state, so a failure there leaves the old size,
// textures and swapchain in use.
void WindowSurface::resize(uint32_t width, uint32_t height) {
  width = al_menos_uno(width);
  height = al_menos_uno(height);
  if (width == configuration_.width && height == configuration_.height) return;
  auto first = create_intermediate_checked(*device_, width, height);
  // When the first creation fails its result is copied, so that the second is not attempted and
  // the single test below covers both.
  auto second = first ? create_intermediate_checked(*device_, width, height) : first;
  if (!first || !second) {
    aviso::escribir(
        "dravel-hal: no se pudo crear la textura intermedia {}x{} ({}); me quedo en {}x{}", width,
        height, display(first ? second.error() : first.error()), configuration_.width,
        configuration_.height);
    return;
  }
  // Set before configuring: even if that fails, a later recovery configures with the new size.
  configuration_.width = width;
  configuration_.height = height;
  // The swapchain is made again: the textures handed back were the old one's.
  devueltas_->texturas.clear();
  // Without a platform surface the window waits for the next GPU-stack rebuild.
  if (surface_) {
    // A failure is only reported here, since the next acquire() meets the surface's state and can
    // recover it.
    if (auto configured = configure_checked(*device_, *surface_, configuration_); !configured)
      aviso::escribir("dravel-hal: configure en resize falló (surface perdida?): {}",
                      display(configured.error()));
  }
  // Frames already handed out keep the old intermediates through their own handles.
  first_ = std::move(*first);
  second_ = std::move(*second);
}

std::expected<Frame, SurfaceError> WindowSurface::frame_from(SurfaceTexture texture) const {
  Frame frame = armar_frame(std::move(texture), first_, second_, configuration_, devueltas_);
  // Direct writing is suggested until the blit has been drawn once, which spares the first frames
  // the wait for its shaders. present() sets the flag, either after a real blit or after a
  // warm-up.
  frame.directo = !blit_dibujado_;
  return frame;
}

// Tries the cheapest answers first: a known device loss, then a texture handed back, then a new
// one from the swapchain. Outdated and Lost get one recovery, and other failures are returned at
// once.
std::expected<Frame, SurfaceError> WindowSurface::acquire() {
  // Set by present() when it sees the device lost and not cleared here, so later calls keep
  // answering DeviceLost without touching the driver.
  if (latch_) return std::unexpected(SurfaceError::of(SurfaceError::Kind::DeviceLost));
  if (simulate_device_loss_trip())
    return std::unexpected(SurfaceError::of(SurfaceError::Kind::DeviceLost));
  // Null after soltar_vk_surface() or a recovery that failed.
  if (!surface_) return std::unexpected(SurfaceError::of(SurfaceError::Kind::DeviceLost));
  // A texture a dropped frame handed back is still this surface's to draw and present.
  if (std::optional<SurfaceTexture> devuelta = devueltas_->tomar())
    return frame_from(std::move(*devuelta));
  // tomar() found nothing and so emptied the pool, which is why recover() has no textures of the
  // old swapchain to clear.
  SurfaceTexture texture = surface_->get_current_texture();
  if (con_textura(texture.status)) return frame_from(std::move(texture));
  if (auto error = error_directo(texture.status)) return std::unexpected(*error);
  // Just Outdated and Lost get this far.
  return recover(texture.status);
}

// Configures the existing surface again and, if that fails, builds a new one from the window.
// `surface_` is assigned only after the new surface has been configured.
std::expected<Frame, SurfaceError> WindowSurface::recover(SurfaceStatus status) {
  auto configured = configure_checked(*device_, *surface_, configuration_);
  if (!configured) {
    // The old surface goes first because Vulkan can refuse a swapchain for a window that another
    // one still holds. If the rebuild fails, `surface_` stays null and later acquires answer
    // DeviceLost.
    surface_.reset();
    // Holds the text of the rebuild's failure; empty means that it worked.
    std::string second;
    auto made = window_->crear_superficie(*instance_);
    if (!made) {
      second = "create_surface: " + display(made.error());
    } else if (auto again = configure_checked(*device_, **made, configuration_); !again) {
      second = display(again.error());
    }
    if (!second.empty()) {
      aviso::escribir(
          "dravel-hal: reconfigurar tras {} falló ({}); recrear también falló ({}) → DeviceLost",
          nombre(status), display(configured.error()), second);
      return std::unexpected(SurfaceError::of(SurfaceError::Kind::DeviceLost));
    }
    surface_ = std::move(*made);
    aviso::escribir("dravel-hal: WindowSurface RECREADA tras {} (reconfigure falló: {})",
                    nombre(status), display(configured.error()));
  }
  // The one retry. A second Outdated or Lost becomes DeviceLost, so a surface that keeps failing
  // cannot loop here.
  SurfaceTexture texture = surface_->get_current_texture();
  if (con_textura(texture.status)) return frame_from(std::move(texture));
  if (auto error = error_directo(texture.status)) return std::unexpected(*error);
  return std::unexpected(SurfaceError::of(SurfaceError::Kind::DeviceLost));
}

void WindowSurface::present(Frame frame, const Hal& hal) {
  frame.devolver.reset();  // presented, or dropped for good below
  // A texture whose swapchain a resize or a recovery replaced is gone: nothing to show.
  if (!frame.texture.texture.valid()) return;
  const bool escrito = frame.escrito;
  // A frame written directly already has its pixels in the swapchain's texture; the blit clears
  // its target and would replace them with the intermediate.
  if (!escrito) {
    blitter(hal).copiar_y_enviar(hal, "dravel-blit", frame);
    blit_dibujado_ = true;
  }
  // Checked after the blit's submission, so a loss noticed during it is seen before presenting.
  // The latch makes the next acquire() report it.
  if (hal.device_lost && hal.device_lost->load(std::memory_order_relaxed)) {
    latch_ = true;
    aviso::escribir(
        "dravel-hal: device perdido — no presento este frame; DeviceLost en el próximo acquire");
    return;  // the texture is released unpresented with the frame
  }
  // The surface may have been released since the frame was acquired.
  if (surface_) surface_->present(hal.queue, std::move(frame.texture));
  // Once the frame is on its way, the blit the next frames use is drawn, and a driver that
  // compiles shaders at their first draw compiles it while the application goes on.
  if (escrito && !blit_dibujado_) {
    // The intermediate serves just as a valid source to sample; the result is thrown away. After
    // this, frame_from() stops suggesting direct writes.
    blitter(hal).calentar(hal, first_.view);
    blit_dibujado_ = true;
  }
}

// Built at first use and then kept. It cannot go stale, because resize() and recover() change the
// size or the surface but leave the format alone.
const Blitter& WindowSurface::blitter(const Hal& hal) {
  if (!blitter_) blitter_.emplace(hal.device, configuration_.format);
  return *blitter_;
}

// Writes host pixels straight into the swapchain's texture, which lets WindowSurface::present()
// skip the blit. False means that the frame was not written and has to be drawn through its
// intermediate.
bool escribir_en_textura(const Queue& queue, Frame& frame, std::span<const uint8_t> rgba) {
  const Texture& texture = frame.texture.texture;
  if (!texture.valid() || !contiene(texture.usage(), TextureUsage::CopyDst)) return false;
  const TextureFormat format = texture.format();
  // A copy stores bytes without converting them, so just the two formats that hold RGBA bytes, or
  // the same with red and blue swapped, are accepted.
  if (format != TextureFormat::Bgra8Unorm && format != TextureFormat::Rgba8Unorm) return false;
  // Widening first keeps the product out of 32-bit arithmetic: 40000 x 40000 x 4 is 6.4 billion,
  // past the 32-bit limit.
  const size_t bytes = size_t{frame.width} * frame.height * 4;
  // The texture can be smaller than the frame where the window fixed its own extent, and the write
  // must fit inside it.
  if (rgba.size() != bytes || frame.width > texture.width() || frame.height > texture.height())
    return false;
  const bool escrito = queue.write_texture_con(
      {texture, 0, {}}, {frame.width, frame.height, 1}, [&](std::span<uint8_t> out) {
        if (format == TextureFormat::Rgba8Unorm) {
          std::memcpy(out.data(), rgba.data(), bytes);
          return true;
        }
        // Red and blue change places, a texel at a time.
        for (size_t i = 0; i < bytes; i += 4) {
          uint32_t texel;
          // Copying through a local avoids any demand on the alignment of `rgba` or `out`.
          std::memcpy(&texel, rgba.data() + i, 4);
          // On a little-endian machine the bytes 11 22 33 44 load as 0x44332211. The mask keeps
          // 0x44002200, 0x33 moves to the low byte and 0x11 to the third, giving 0x44112233, which
          // is stored as 33 22 11 44.
          texel = (texel & 0xFF00FF00u) | ((texel >> 16) & 0xFFu) | ((texel & 0xFFu) << 16);
          std::memcpy(out.data() + i, &texel, 4);
        }
        return true;
      });
  // An earlier write that worked stays on record even if a later one fails.
  frame.escrito = frame.escrito || escrito;
  return escrito;
}

// Releases the platform surface but keeps the window, configuration and intermediates. Afterwards
// acquire() answers DeviceLost, while resize() and present() skip the surface.
void WindowSurface::soltar_vk_surface() {
  devueltas_->texturas.clear();
  surface_.reset();
}

// ---- Raw surface --------------------------------------------------------------------------

std::expected<RawSurface, HalError> RawSurface::from_surface(
    const Hal& hal, std::unique_ptr<PlatformSurface> surface, XlibHandles handles, uint32_t width,
    uint32_t height, Fabrica fabrica) {
  const SurfaceCapabilities caps = surface->capabilities(hal.adapter);
  const AdapterInfo info = hal.adapter.info();
  std::optional<TextureFormat> format = formato_de_swapchain(caps.formats, "layer");
  if (caps.formats.empty() || !format)
    return std::unexpected(HalError::create_surface(fmt::format(
        "la superficie no expone formatos (adapter {}/{}): el compositor no la soporta por {} WSI",
        nombre(info.backend), nombre(info.device_type), nombre(info.backend))));
  // Auto remains only when no mode was offered.
  AlphaMode alpha = AlphaMode::Auto;
  if (!caps.alpha_modes.empty()) {
    alpha = caps.alpha_modes.front();
    // Modes that let the surface blend with what lies behind it come first: {Opaque,
    // PreMultiplied} gives PreMultiplied, where WindowSurface would take Opaque. With Opaque alone
    // nothing matches and the front entry stands.
    for (AlphaMode preferred : {AlphaMode::PreMultiplied, AlphaMode::PostMultiplied,
                                AlphaMode::Inherit, AlphaMode::Auto}) {
      if (tiene(std::span<const AlphaMode>(caps.alpha_modes), preferred)) {
        alpha = preferred;
        break;
      }
    }
  }
  RawSurface out;
  out.configuration_.format = *format;
  out.configuration_.width = al_menos_uno(width);
  out.configuration_.height = al_menos_uno(height);
  out.configuration_.present_mode = choose_present_mode(caps.present_modes);
  out.configuration_.alpha_mode = alpha;
  if (auto configured = configure_checked(hal.device, *surface, out.configuration_); !configured)
    return std::unexpected(HalError::create_surface(display(configured.error())));
  out.surface_ = std::move(surface);
  out.devueltas_ = std::make_shared<Devueltas>();
  out.device_ = hal.device;
  out.instance_ = hal.instance;
  out.handles_ = handles;
  // Kept for recreate(). The default captures the handles by value, so it can run long after this
  // call, but the display and window they name must still be open then.
  out.fabrica_ =
      fabrica ? std::move(fabrica)
              : Fabrica([handles](const Instance& instance)
                            -> std::expected<std::unique_ptr<PlatformSurface>, PlataformaError> {
                  auto made = crear_superficie_xlib(instance, handles);
                  if (!made)
                    return std::unexpected(
                        PlataformaError{PlataformaError::Kind::Surface,
                                        "vkCreateXlibSurfaceKHR: " + display(made.error())});
                  return made;
                });
  out.first_ = create_intermediate(hal.device, out.configuration_.width, out.configuration_.height);
  out.second_ =
      create_intermediate(hal.device, out.configuration_.width, out.configuration_.height);
  out.blitter_ = Blitter(hal.device, *format);
  // Needs `first_` as a source, so it follows the intermediates. The shaders are drawn here,
  // before the first frame, and not after it as WindowSurface may do.
  out.blitter_.calentar(hal, out.first_.view);
  return out;
}

// Configures the new surface before it replaces the old one. Each TRY returns early on failure
// with `surface_` and the pool unchanged, so `surface_` does not become null here.
std::expected<void, PlataformaError> RawSurface::recreate() {
  auto made = TRY(fabrica_(*instance_));
  TRY(configure_checked(*device_, *made, configuration_));
  // These textures came from the old surface's swapchain and cannot be presented on the new one.
  devueltas_->texturas.clear();
  surface_ = std::move(made);
  return {};
}

void RawSurface::resize(uint32_t width, uint32_t height) {
  width = al_menos_uno(width);
  height = al_menos_uno(height);
  if (width == configuration_.width && height == configuration_.height) return;
  // Stored before configuring because recreate() reads the size from `configuration_`.
  configuration_.width = width;
  configuration_.height = height;
  devueltas_->texturas.clear();
  // A failed configuration leads straight to a new surface. If that fails too it is only reported,
  // and the next acquire() tries again.
  if (auto configured = configure_checked(*device_, *surface_, configuration_); !configured) {
    if (auto again = recreate(); again) {
      aviso::escribir("dravel-hal: surface RECREADA en resize (reconfigure falló: {})",
                      display(configured.error()));
    } else {
      aviso::escribir("dravel-hal: configure en resize falló ({}); recrear también falló ({})",
                      display(configured.error()), display(again.error()));
    }
  }
  first_ = create_intermediate(*device_, width, height);
  second_ = create_intermediate(*device_, width, height);
}

std::expected<Frame, SurfaceError> RawSurface::acquire() {
  if (simulate_device_loss_trip())
    return std::unexpected(SurfaceError::of(SurfaceError::Kind::DeviceLost));
  if (std::optional<SurfaceTexture> devuelta = devueltas_->tomar())
    return armar_frame(std::move(*devuelta), first_, second_, configuration_, devueltas_);
  SurfaceTexture texture = surface_->get_current_texture();
  if (con_textura(texture.status))
    return armar_frame(std::move(texture), first_, second_, configuration_, devueltas_);
  if (auto error = error_directo(texture.status)) return std::unexpected(*error);
  // Just Outdated and Lost get here: configure again, else recreate, then acquire one last time.
  if (auto configured = configure_checked(*device_, *surface_, configuration_); !configured) {
    auto again = recreate();
    if (!again) {
      aviso::escribir(
          "dravel-hal: reconfigurar tras {} falló ({}); recrear también falló ({}) → DeviceLost",
          nombre(texture.status), display(configured.error()), display(again.error()));
      return std::unexpected(SurfaceError::of(SurfaceError::Kind::DeviceLost));
    }
    aviso::escribir("dravel-hal: surface RECREADA tras {} (reconfigure falló: {})",
                    nombre(texture.status), display(configured.error()));
  }
  // Any answer without a texture, Timeout included, now ends as DeviceLost.
  SurfaceTexture second = surface_->get_current_texture();
  if (con_textura(second.status))
    return armar_frame(std::move(second), first_, second_, configuration_, devueltas_);
  return std::unexpected(SurfaceError::of(SurfaceError::Kind::DeviceLost));
}

void RawSurface::present(Frame frame, const Hal& hal) {
  // Without this the frame's destructor would put the texture back in the pool when the blit is
  // refused below.
  frame.devolver.reset();
  // Each frame goes through the blit here, whatever its `escrito` says.
  if (!blitter_.copiar_y_enviar(hal, "dravel-blit-raw", frame)) return;
  surface_->present(hal.queue, std::move(frame.texture));
}

}  // namespace dravel_hal
