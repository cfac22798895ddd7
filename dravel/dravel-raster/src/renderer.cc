#include "dravel_raster/renderer.h"

#include <dravel_hal/aviso.h>
#include <dravel_scene_cairo/renderer.h>
#include <fmt/format.h>

#include <algorithm>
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

}  // namespace

std::string display(const RasterError& error) {
  return fmt::format("{} {}: {}", kNombreRasterizador,
                     error.kind == RasterError::Kind::Init ? "init" : "render", error.text);
}

std::string depuracion(const RasterError& error) {
  return fmt::format("{}({})", error.kind == RasterError::Kind::Init ? "Init" : "Render",
                     error.text);
}

struct Renderer::State {
  dravel_scene_cairo::Renderer cairo;
  std::vector<std::uint64_t> anunciadas;
  std::vector<Contenido> contenidos;
  std::uint64_t rasterizados = 0;
  std::uint64_t subidas = 0;
};

Renderer::Renderer(std::unique_ptr<State> state) : state_(std::move(state)) {}
Renderer::~Renderer() = default;
Renderer::Renderer(Renderer&&) noexcept = default;
Renderer& Renderer::operator=(Renderer&&) noexcept = default;

std::expected<Renderer, RasterError> Renderer::crear(const dravel_hal::Hal& hal) {
  const dravel_hal::AdapterInfo info = hal.adapter.info();
  dravel_hal::aviso::escribir(
      "dravel-raster: {} sobre {} · {} ({})", fmt::format("{} (cpu)", kNombreRasterizador),
      dravel_hal::nombre(info.backend), info.name, dravel_hal::nombre(info.device_type));
  return Renderer(std::make_unique<State>());
}

const std::vector<std::uint64_t>& Renderer::anunciadas() const { return state_->anunciadas; }
std::uint64_t Renderer::rasterizados() const { return state_->rasterizados; }
std::uint64_t Renderer::subidas() const { return state_->subidas; }

std::expected<void, RasterError> Renderer::render(const dravel_hal::Hal& hal,
                                                  const dravel_scene::Scene& scene,
                                                  const dravel_hal::Frame& frame,
                                                  dravel_scene::Color base) {
  return render_to_view(hal, scene, frame.target, frame.width, frame.height, base);
}

std::expected<void, RasterError> Renderer::render_to_view(const dravel_hal::Hal& hal,
                                                          const dravel_scene::Scene& scene,
                                                          const dravel_hal::TextureView& view,
                                                          std::uint32_t width, std::uint32_t height,
                                                          dravel_scene::Color base) {
  State& s = *state_;
  const dravel_scene::Resources& resources = scene.encoding().resources;

  // Image announcements: each identity once, until a scene without resources forgets them.
  if (resources.patches.empty()) s.anunciadas.clear();
  for (const dravel_scene::Patch& patch : resources.patches) {
    const auto* image = std::get_if<dravel_scene::ImagePatch>(&patch);
    if (!image) continue;
    const std::uint64_t id = image->image.pixels.id();
    if (std::find(s.anunciadas.begin(), s.anunciadas.end(), id) != s.anunciadas.end()) continue;
    s.anunciadas.push_back(id);
    s.cairo.mark_image_dirty(id);
  }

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

  // The scene's key: its fingerprint, the size, the base colour, and the bytes behind each
  // image identity, since new pixels under one identity keep the fingerprint.
  huella::Hasher key;
  key.u64(huella::huella_escena(scene).value_or(0));
  key.u64(width);
  key.u64(height);
  for (float c : base.to_array()) key.f32(c);
  for (const dravel_scene::Patch& patch : resources.patches)
    if (const auto* image = std::get_if<dravel_scene::ImagePatch>(&patch))
      key.u64(reinterpret_cast<std::uintptr_t>(image->image.pixels.data().data()));
  const std::uint64_t scene_key = key.finish();

  std::erase_if(s.contenidos, [](const Contenido& c) { return c.texture.expired(); });
  auto held = std::find_if(s.contenidos.begin(), s.contenidos.end(),
                           [&](const Contenido& c) { return c.texture.lock() == texture.state(); });
  if (held != s.contenidos.end() && held->key == scene_key &&
      held->escrituras == texture.escrituras())
    return {};

  // The raster is drawn straight into the upload's staging memory.
  const std::size_t row = std::size_t{width} * 4;
  ++s.rasterizados;
  std::optional<dravel_scene_cairo::RenderError> fallo;
  const bool subida = hal.queue.write_texture_con(
      {texture, 0, {}}, {width, height, 1}, [&](std::span<std::uint8_t> pixels) {
        auto drawn = s.cairo.render(scene, {base, width, height}, {pixels, row});
        if (!drawn) fallo = drawn.error();
        return drawn.has_value();
      });
  if (fallo) {
    if (held != s.contenidos.end()) s.contenidos.erase(held);
    return std::unexpected(
        RasterError{RasterError::Kind::Render, dravel_scene_cairo::display(*fallo)});
  }
  if (subida) ++s.subidas;
  Contenido now{texture.state(), scene_key, texture.escrituras()};
  if (held != s.contenidos.end()) {
    *held = now;
  } else {
    if (s.contenidos.size() == kObjetivos) s.contenidos.erase(s.contenidos.begin());
    s.contenidos.push_back(now);
  }
  return {};
}

}  // namespace dravel_raster
