#include "dravel_raster/renderer.h"

#include <base/nombres.h>
#include <dravel_hal/aviso.h>
#include <dravel_scene_cairo/renderer.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <variant>

#include "dravel_raster/huella.h"

namespace dravel_raster {

namespace {

// What a target was last given by this renderer: the scene's key and the target's write
// count right after the upload.
struct Contenido {
  std::weak_ptr<dravel_hal::detail::TextureState> texture;
  std::uint64_t key = 0;
  std::uint64_t escrituras = 0;
};

// Targets remembered at once: the main frame's, the over-layers' and a few windows'.
constexpr std::size_t kObjetivos = 8;

// A scene rasterised before there was a target to upload it into.
struct Adelantado {
  std::uint64_t key = 0;
  std::vector<std::uint8_t> pixels;
};

// Pixels rasterised ahead that went straight into a frame's texture, still owed to the
// frame's drawing target.
struct PorSubir {
  dravel_hal::Texture texture;
  Adelantado escena;
};

// The scene's key: its fingerprint, the size, the base colour, and the bytes behind each
// image identity, since new pixels under one identity keep the fingerprint.
std::uint64_t clave(const dravel_scene::Scene& scene, std::uint32_t width, std::uint32_t height,
                    dravel_scene::Color base) {
  huella::Hasher key;
  key.u64(huella::huella_escena(scene).value_or(0));
  key.u64(width);
  key.u64(height);
  for (float c : base.to_array()) key.f32(c);
  for (const dravel_scene::Patch& patch : scene.encoding().resources.patches)
    if (const auto* image = std::get_if<dravel_scene::ImagePatch>(&patch))
      key.u64(reinterpret_cast<std::uintptr_t>(image->image.pixels.data().data()));
  return key.finish();
}

}  // namespace

namespace {

// Each kind's text and debug form; {rasterizador} is the rasteriser's name and {texto} the
// error's text.
constexpr auto kNombresError = base::nombres<RasterError::Kind>({
    {RasterError::Kind::Init, "{rasterizador} init: {texto}", "Init({texto})"},
    {RasterError::Kind::Render, "{rasterizador} render: {texto}", "Render({texto})"},
});

std::string llenar(std::string_view plantilla, const RasterError& error) {
  return fmt::format(fmt::runtime(plantilla), fmt::arg("rasterizador", kNombreRasterizador),
                     fmt::arg("texto", error.text));
}

}  // namespace

std::string display(const RasterError& error) {
  return llenar(kNombresError.texto(error.kind), error);
}

std::string depuracion(const RasterError& error) {
  return llenar(kNombresError.depuracion(error.kind), error);
}

struct Renderer::State {
  dravel_scene_cairo::Renderer cairo;
  std::vector<std::uint64_t> anunciadas;
  std::vector<Contenido> contenidos;
  std::optional<Adelantado> adelantado;
  std::optional<PorSubir> por_subir;
  std::uint64_t rasterizados = 0;
  std::uint64_t subidas = 0;

  // Image announcements: each identity once, until a scene without resources forgets them.
  void anunciar(const dravel_scene::Resources& resources) {
    if (resources.patches.empty()) anunciadas.clear();
    for (const dravel_scene::Patch& patch : resources.patches) {
      const auto* image = std::get_if<dravel_scene::ImagePatch>(&patch);
      if (!image) continue;
      const std::uint64_t id = image->image.pixels.id();
      if (std::find(anunciadas.begin(), anunciadas.end(), id) != anunciadas.end()) continue;
      anunciadas.push_back(id);
      cairo.mark_image_dirty(id);
    }
  }

  // The target holds the scene of `key` once what was staged runs.
  void recordar(const dravel_hal::Texture& texture, std::uint64_t key) {
    Contenido now{texture.state(), key, texture.escrituras()};
    auto held = std::find_if(contenidos.begin(), contenidos.end(), [&](const Contenido& c) {
      return c.texture.lock() == texture.state();
    });
    if (held != contenidos.end()) {
      *held = now;
      return;
    }
    if (contenidos.size() == kObjetivos) contenidos.erase(contenidos.begin());
    contenidos.push_back(now);
  }
};

Renderer::Renderer(std::unique_ptr<State> state) : state_(std::move(state)) {}
Renderer::~Renderer() = default;
Renderer::Renderer(Renderer&&) noexcept = default;
Renderer& Renderer::operator=(Renderer&&) noexcept = default;

std::expected<Renderer, RasterError> Renderer::crear(const dravel_hal::Hal& hal) {
  Renderer renderer = sin_device();
  renderer.anunciar_adaptador(hal);
  return renderer;
}

Renderer Renderer::sin_device() { return Renderer(std::make_unique<State>()); }

void Renderer::anunciar_adaptador(const dravel_hal::Hal& hal) {
  const dravel_hal::AdapterInfo info = hal.adapter.info();
  dravel_hal::aviso::escribir(
      "dravel-raster: {} sobre {} · {} ({})", fmt::format("{} (cpu)", kNombreRasterizador),
      dravel_hal::nombre(info.backend), info.name, dravel_hal::nombre(info.device_type));
}

std::expected<void, RasterError> Renderer::adelantar(const dravel_scene::Scene& scene,
                                                     std::uint32_t width, std::uint32_t height,
                                                     dravel_scene::Color base) {
  State& s = *state_;
  s.adelantado.reset();
  s.anunciar(scene.encoding().resources);
  if (width == 0 || height == 0) return {};
  Adelantado hecho{clave(scene, width, height, base),
                   std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  ++s.rasterizados;
  // Drawn while the device is made on another thread: on this thread alone, so that the
  // raster's worker threads (and the loading of their libraries, which waits for the
  // driver's) leave the device's thread the machine.
  auto drawn =
      s.cairo.render(scene, {base, width, height, 1}, {hecho.pixels, std::size_t{width} * 4});
  if (!drawn)
    return std::unexpected(
        RasterError{RasterError::Kind::Render, dravel_scene_cairo::display(drawn.error())});
  s.adelantado = std::move(hecho);
  return {};
}

const std::vector<std::uint64_t>& Renderer::anunciadas() const { return state_->anunciadas; }
std::uint64_t Renderer::rasterizados() const { return state_->rasterizados; }
std::uint64_t Renderer::subidas() const { return state_->subidas; }

std::expected<void, RasterError> Renderer::render(const dravel_hal::Hal& hal,
                                                  const dravel_scene::Scene& scene,
                                                  dravel_hal::Frame& frame,
                                                  dravel_scene::Color base) {
  return dibujar(hal, scene, frame.target, frame.width, frame.height, base,
                 frame.directo ? &frame : nullptr);
}

std::expected<void, RasterError> Renderer::render_to_view(const dravel_hal::Hal& hal,
                                                          const dravel_scene::Scene& scene,
                                                          const dravel_hal::TextureView& view,
                                                          std::uint32_t width, std::uint32_t height,
                                                          dravel_scene::Color base) {
  return dibujar(hal, scene, view, width, height, base, nullptr);
}

std::expected<void, RasterError> Renderer::dibujar(const dravel_hal::Hal& hal,
                                                   const dravel_scene::Scene& scene,
                                                   const dravel_hal::TextureView& view,
                                                   std::uint32_t width, std::uint32_t height,
                                                   dravel_scene::Color base,
                                                   dravel_hal::Frame* directo) {
  State& s = *state_;
  // Pixels rasterised ahead serve this one render, if it is of their scene.
  std::optional<Adelantado> adelantado = std::move(s.adelantado);
  s.adelantado.reset();
  s.anunciar(scene.encoding().resources);

  dravel_hal::Texture texture = view.texture();
  if (!texture.valid())
    return std::unexpected(RasterError{RasterError::Kind::Render, "the target is not valid"});
  if (!dravel_hal::contiene(texture.usage(), dravel_hal::TextureUsage::CopyDst) ||
      texture.format() != dravel_hal::TextureFormat::Rgba8Unorm || width > texture.width() ||
      height > texture.height())
    return std::unexpected(
        RasterError{RasterError::Kind::Render,
                    fmt::format("the target ({}, {}×{}) cannot take {}×{} uploaded pixels",
                                dravel_hal::nombre(texture.format()), texture.width(),
                                texture.height(), width, height)});
  if (width == 0 || height == 0) return {};

  const std::uint64_t scene_key = clave(scene, width, height, base);
  if (adelantado && adelantado->key != scene_key) adelantado.reset();
  // What the target is owed is staged first, unless this render draws over it.
  if (s.por_subir && s.por_subir->texture.state() == texture.state() &&
      s.por_subir->escena.key != scene_key)
    s.por_subir.reset();
  subir_pendiente(hal);

  std::erase_if(s.contenidos, [](const Contenido& c) { return c.texture.expired(); });
  auto held = std::find_if(s.contenidos.begin(), s.contenidos.end(),
                           [&](const Contenido& c) { return c.texture.lock() == texture.state(); });
  if (held != s.contenidos.end() && held->key == scene_key &&
      held->escrituras == texture.escrituras())
    return {};

  // Pixels drawn ahead go to the frame's texture alone; the target's copy waits for the next
  // render or a pass on the target (`subir_pendiente`), after the frame's present.
  if (adelantado && directo &&
      dravel_hal::escribir_en_textura(hal.queue, *directo, adelantado->pixels)) {
    s.por_subir = PorSubir{texture, std::move(*adelantado)};
    return {};
  }

  // The raster is drawn straight into the upload's staging memory, or copied there when it
  // was drawn ahead.
  const std::size_t row = std::size_t{width} * 4;
  if (!adelantado) ++s.rasterizados;
  std::optional<dravel_scene_cairo::RenderError> fallo;
  const bool subida = hal.queue.write_texture_con(
      {texture, 0, {}}, {width, height, 1}, [&](std::span<std::uint8_t> pixels) {
        if (adelantado) {
          std::memcpy(pixels.data(), adelantado->pixels.data(), pixels.size());
        } else if (auto drawn = s.cairo.render(scene, {base, width, height}, {pixels, row});
                   !drawn) {
          fallo = drawn.error();
          return false;
        }
        if (directo) dravel_hal::escribir_en_textura(hal.queue, *directo, pixels);
        return true;
      });
  if (fallo) {
    if (held != s.contenidos.end()) s.contenidos.erase(held);
    return std::unexpected(
        RasterError{RasterError::Kind::Render, dravel_scene_cairo::display(*fallo)});
  }
  if (subida) ++s.subidas;
  s.recordar(texture, scene_key);
  return {};
}

void Renderer::subir_pendiente(const dravel_hal::Hal& hal) {
  State& s = *state_;
  if (!s.por_subir) return;
  PorSubir owed = std::move(*s.por_subir);
  s.por_subir.reset();
  if (!owed.texture.valid()) return;
  const std::uint32_t width = owed.texture.width();
  const std::uint32_t height = owed.texture.height();
  const std::span<const std::uint8_t> pixels = owed.escena.pixels;
  if (pixels.size() != std::size_t{width} * height * 4) return;
  const bool subida = hal.queue.write_texture_con(
      {owed.texture, 0, {}}, {width, height, 1}, [&](std::span<std::uint8_t> out) {
        std::memcpy(out.data(), pixels.data(), out.size());
        return true;
      });
  if (!subida) return;
  ++s.subidas;
  s.recordar(owed.texture, owed.escena.key);
}

}  // namespace dravel_raster
