// The text selection over the text engine's layouts, the published selection, and the ghost
// that follows a drag.
#include <base/texto.h>
#include <dravel_compositor/render/medicion.h>
#include <dravel_compositor/render/montaje.h>
#include <dravel_compositor/render/rango.h>
#include <dravel_shape/selection.h>
#include <dravel_text/draw.h>
#include <dravel_text/typesetter.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "eventloop/input.h"

namespace dravel_ui {

namespace cm = dravel_compositor;

namespace {
// Guards g_seleccion: both functions that touch it take this lock, so the selection may be
// published on one thread and read on another.
std::mutex g_mutex;
std::optional<std::string> g_seleccion;
}  // namespace

void publicar_seleccion(std::optional<std::string> texto) {
  // Declared outside the locked block so that the string being replaced is destroyed after the
  // lock is released, and a reader doesn't wait while its memory is freed.
  std::optional<std::string> viejo;
  {
    std::lock_guard lock(g_mutex);
    viejo = std::exchange(g_seleccion, std::move(texto));
  }
}

std::optional<std::string> texto_seleccionado() {
  std::lock_guard lock(g_mutex);
  // An empty published string counts as no selection, so a caller gets either nullopt or text with
  // at least one byte.
  if (!g_seleccion || g_seleccion->empty()) return std::nullopt;
  return g_seleccion;
}

namespace eventloop::input {

void pintar_seleccion(dravel_scene::Scene& scene, dravel_text::Typesetter& typesetter,
                      std::span<const cm::MountedNode> nodes,
                      const dravel_layout::ComputedLayout& layout, const Seleccion& selection) {
  const auto nodo = std::find_if(nodes.begin(), nodes.end(), [&](const cm::MountedNode& n) {
    return n.selectable == selection.key;
  });
  // Only text in a single style is handled, the same test selectable_by_key makes: the layout
  // below is built from the content and one set of attributes, so boxes computed for spans or runs
  // would not line up.
  if (nodo == nodes.end() || !nodo->text || nodo->text->spans || nodo->text->runs) return;
  const std::optional<dravel_layout::Rect> r = layout.get(nodo->layout_node);
  if (!r) return;
  const helpers::TextoColocado t =
      helpers::colocar_texto(typesetter, *nodo->text, cm::render::rango::caja_de_texto(*nodo, *r));
  // The selection boxes are relative to the text layout's own origin; this moves them to where the
  // text stands.
  const dravel_scene::Affine origen = dravel_scene::Affine::translate(t.x, t.y);
  for (const dravel_shape::SelectionBox& b : dravel_shape::selection_geometry(
           t.layout, nodo->text->content, selection.anchor, selection.focus))
    scene.fill(dravel_scene::Fill::NonZero, origen, dravel_scene::Brush(kColorSeleccion),
               std::nullopt, dravel_scene::Rect{b.x0, b.y0, b.x1, b.y1});
}

}  // namespace eventloop::input

namespace eventloop::helpers {

// The offsets count bytes and may come in either order, since a selection can be dragged
// backwards: 5 and 2 give the three bytes from 2 up to 5. Equal offsets on a boundary give an
// empty string, not nullopt, so callers check for emptiness themselves.
std::optional<std::string> texto_de_rango(std::string_view text, size_t a, size_t b) {
  const size_t start = std::min(a, b), end = std::max(a, b);
  // Both ends must fall on a character boundary, or the copy would start or end in the middle of a
  // multi-byte character.
  if (!base::texto::es_frontera(text, start) || !base::texto::es_frontera(text, end))
    return std::nullopt;
  return std::string(text.substr(start, end - start));
}

size_t cursor_en_punto(const dravel_shape::Layout& layout, std::string_view text, float x,
                       float y) {
  return dravel_shape::cursor_from_point(layout, text, x, y);
}

// The overlay is searched before the main tree, so its node wins when both hold the same key.
std::optional<Seleccionable> selectable_by_key(const RenderCache& cache, uint64_t key) {
  auto plano = [](const cm::MountedNode& n) { return n.text && !n.text->spans && !n.text->runs; };
  if (cache.overlay) {
    for (const cm::MountedNode& n : cache.overlay->mounted.nodes) {
      if (n.selectable != key) continue;
      std::optional<dravel_layout::Rect> r = cache.overlay->layout.get(n.layout_node);
      if (plano(n) && r) return Seleccionable{*n.text, cm::render::rango::caja_de_texto(n, *r)};
      // This leaves only the overlay's loop: a match there that has no plain text or no rectangle
      // still lets the main tree answer, whereas the same failure in the main tree ends the
      // search.
      break;
    }
  }
  for (const cm::MountedNode& n : cache.mounted.nodes) {
    if (n.selectable != key) continue;
    std::optional<dravel_layout::Rect> r = cache.layout.get(n.layout_node);
    if (plano(n) && r) return Seleccionable{*n.text, cm::render::rango::caja_de_texto(n, *r)};
    return std::nullopt;
  }
  return std::nullopt;
}

dravel_shape::Layout build_selectable_layout(dravel_text::Typesetter& typesetter,
                                             const cm::TextSpec& t, float width) {
  return typesetter.layout(t.content, t.size, width, t.align, t.line_height, t.italic,
                           t.family ? std::optional<std::string_view>(*t.family) : std::nullopt,
                           t.weight, t.underline, t.strikethrough, t.letter_spacing,
                           t.word_spacing);
}

TextoColocado colocar_texto(dravel_text::Typesetter& typesetter, const cm::TextSpec& text,
                            const dravel_layout::Rect& rect) {
  // The text is laid out first because its vertical position depends on the resulting height,
  // which must be read before the layout is moved into the result.
  dravel_shape::Layout layout =
      build_selectable_layout(typesetter, text, cm::render::rango::ancho_de_texto(rect));
  const double y = cm::render::rango::arriba_de_texto(text, rect, layout.height());
  return {std::move(layout), rect.x, static_cast<float>(y)};
}

// The text is cut from the node as the cache holds it now, so a selection whose node is gone, or
// whose offsets no longer fall on character boundaries, yields nullopt.
std::optional<std::string> texto_de_seleccion(const RenderCache& cache, const Seleccion& sel) {
  std::optional<Seleccionable> nodo = selectable_by_key(cache, sel.key);
  if (!nodo) return std::nullopt;
  return texto_de_rango(nodo->text.content, sel.anchor, sel.focus);
}

}  // namespace eventloop::helpers

namespace fantasma {

float ancho_contenido(dravel_text::Typesetter& typesetter, const cm::CargaArrastre& carga) {
  float w = dravel_text::text_width_with(typesetter, carga.label, 12.0f);
  // The 18 matches what vista puts around the count: a gap of 8 and a padding of 5 on each side.
  // Both must also agree on showing the badge from a count of 2.
  if (carga.count >= 2)
    w += dravel_text::text_width_with(typesetter, fmt::format("{}", carga.count), 11.0f) + 18.0f;
  return w;
}

// Places the box 14 below and to the right of the pointer, flipping each axis on its own when it
// would cross the window's edge. With contenido 100 the width is 120; at px 950 in a window 1000
// wide, 964 + 120 passes the edge, so x becomes 950 - 14 - 120 = 816. A contenido of 300 is held
// to 260 and one of 30 raised to 64. The flipped position stops at 0.
Caja caja(float px, float py, float contenido, float W, float H) {
  const float w = std::min(260.0f, std::max(64.0f, contenido + 20.0f));
  const float h = 26.0f;
  float x = px + 14.0f;
  if (px + 14.0f + w > W) x = std::max(0.0f, px - 14.0f - w);
  float y = py + 14.0f;
  if (py + 14.0f + h > H) y = std::max(0.0f, py - 14.0f - h);
  return {x, y, w, h};
}

namespace {
namespace fx = dravel_flex;
using VG = cm::View<int>;
void tamano(cm::ViewNode& v, fx::Length w, fx::Length h) { v.style.size = {w, h}; }
}  // namespace

cm::ViewNode vista(const cm::CargaArrastre& carga, const Caja& c) {
  VG etiqueta = VG().text(carga.label, 12.0f, cm::Color{0.9333f, 0.9333f, 0.949f, 1.0f});
  tamano(etiqueta, fx::Length::percent(1.0f), fx::Length::percent(1.0f));
  // A zero minimum lets the label shrink below its text's width, leaving room for the badge when
  // the box has reached its maximum width.
  etiqueta.style.min_size = {fx::Length::px(0), fx::Length::px(0)};
  etiqueta.cm::CommonAttributes::text->weight = 400.0f;
  std::vector<VG> hijos;
  hijos.push_back(std::move(etiqueta));
  if (carga.count > 1) {
    VG cuenta = VG().text(fmt::format("{}", carga.count), 11.0f, cm::Color{1, 1, 1, 1});
    cuenta.cm::CommonAttributes::text->weight = 400.0f;
    // The vector is filled with push_back because a braced list would copy the node instead of
    // moving it.
    VG insignia = VG().children([&] {
      std::vector<VG> v;
      v.push_back(std::move(cuenta));
      return v;
    }());
    tamano(insignia, fx::Length::px(0), fx::Length::px(18));
    insignia.style.min_size = {fx::Length::px(18), fx::Length::px(18)};
    insignia.style.padding.left = insignia.style.padding.right = fx::Length::px(5);
    insignia.style.align_items = fx::AlignItems::Center;
    insignia.style.justify_content = fx::AlignContent::Center;
    // Half the badge's height of 18, which makes its ends round.
    insignia.radius = 9.0;
    insignia.fill = cm::Color{0.3373f, 0.5804f, 0.9647f, 1.0f};
    hijos.push_back(std::move(insignia));
  }
  VG caja_v = VG().children(std::move(hijos));
  caja_v.style.position = fx::Position::Absolute;
  caja_v.style.inset.left = fx::Length::px(c.x);
  caja_v.style.inset.top = fx::Length::px(c.y);
  tamano(caja_v, fx::Length::px(c.w), fx::Length::px(c.h));
  caja_v.style.flex_direction = fx::FlexDirection::Row;
  caja_v.style.align_items = fx::AlignItems::Center;
  caja_v.style.padding.left = caja_v.style.padding.right = fx::Length::px(10);
  caja_v.style.gap = {fx::Length::px(8), fx::Length::px(8)};
  caja_v.fill = cm::Color{0.0941f, 0.0941f, 0.1098f, 0.9255f};
  caja_v.radius = 7.0;
  caja_v.raro().border = cm::Border{cm::Color{1.0f, 1.0f, 1.0f, 0.1804f}, 1.0};
  // The box's insets are window coordinates, so its parent has to cover the whole window.
  VG capa = VG().children([&] {
    std::vector<VG> v;
    v.push_back(std::move(caja_v));
    return v;
  }());
  tamano(capa, fx::Length::percent(1.0f), fx::Length::percent(1.0f));
  return capa;
}

void pintar(dravel_scene::Scene& scene, dravel_text::Typesetter& typesetter,
            const cm::CargaArrastre& carga, float px, float py, float W, float H) {
  // The content is measured before the view exists, since the box's width decides on which side of
  // the pointer it fits.
  const Caja c = caja(px, py, ancho_contenido(typesetter, carga), W, H);
  dravel_layout::LayoutTree tree;
  cm::Mounted mounted = cm::render::montaje::mount(tree, vista(carga, c));
  auto layout = tree.compute_with_measure_reciclando(
      mounted.root, W, H, cm::render::medicion::MeasureNodes(typesetter, mounted), {});
  if (!layout) return;
  cm::Affine identidad = cm::Affine::identity();
  cm::render::rango::paint_range(scene, mounted, *layout, typesetter, std::nullopt, std::nullopt, 0,
                                 mounted.nodes.size(), identidad);
}

}  // namespace fantasma

}  // namespace dravel_ui
