// The widget's drawing read back as a code: a certificate token encoded by shared/qr, drawn
// by the widget in the application's 200-pixel view, painted, rasterised on the CPU at one
// device pixel per logical pixel and decoded again, must give the same token.
#include <base/bytes.h>
#include <dravel_compositor/render/montaje.h>
#include <dravel_compositor/render/rango.h>
#include <dravel_scene_cairo/renderer.h>
#include <gtest/gtest.h>
#include <marlit_core/merkle.h>
#include <marlit_core/tipos.h>
#include <marlit_mesa/qr.h>
#include <qr/qr.h>

#include <limits>
#include <string>

#include "dravel_widget_qr/qr.h"

namespace dravel_widget_qr {
namespace AYLLU_ARCHIVO_PRUEBA {

using marlit_core::tipos::Constancia;

marlit_core::Hash hash_of(uint64_t n) {
  marlit_core::Hash h{};
  for (size_t i = 0; i < h.size(); ++i) h[i] = uint8_t((n * 0x9e3779b97f4a7c15 >> (i % 8 * 8)) + i);
  return h;
}

// The certificate of act `seq` in a book of `acts` acts, with a signed head over them. Its
// moment is the largest a head can carry, so that no book of that size gives a longer token.
Constancia certificate(uint64_t acts, uint64_t seq) {
  std::vector<marlit_core::Hash> entries;
  for (uint64_t i = 0; i < acts; ++i) entries.push_back(hash_of(i));
  const marlit_core::merkle::Arbol tree(entries);
  const marlit_core::Par key = marlit_core::par_desde_semilla(marlit_core::Semilla{});
  marlit_core::tipos::Cabeza head{
      "asamblea",       acts, tree.raiz(), hash_of(acts + 1), std::numeric_limits<uint64_t>::max(),
      key.public_key(), {}};
  head.firma = marlit_core::firmar_hash(key, head.canonico());
  return {"asamblea", seq, entries[seq], *tree.prueba(seq), head};
}

// Lays the widget out as the book screen does (a view asked for 200 pixels across a column
// 100 pixels wider than it is high), paints it and rasterises it over white.
std::vector<uint8_t> grey_pixels(const qr::QrMatriz& symbol, uint32_t width, uint32_t height) {
  std::vector<dravel_compositor::View<int>> children;
  children.push_back(qr_view_ext<int>(symbol.ancho, symbol.modulos, float(height), 4));
  dravel_compositor::View<int> column =
      dravel_compositor::View<int>().children(std::move(children));
  static_cast<dravel_compositor::ViewNode&>(column).style.size = {
      dravel_flex::Length::px(float(width)), dravel_flex::Length::px(float(height))};
  dravel_layout::LayoutTree tree;
  const auto mounted = dravel_compositor::render::montaje::mount(tree, std::move(column));
  const auto layout = tree.compute(mounted.root, float(width), float(height));
  EXPECT_TRUE(layout);
  dravel_text::Typesetter typesetter(dravel_shape::SystemFonts::Skip);
  dravel_compositor::Scene scene;
  dravel_compositor::Affine transform;
  dravel_compositor::render::rango::paint_range(scene, mounted, *layout, typesetter, std::nullopt,
                                                std::nullopt, 0, mounted.nodes.size(), transform);
  dravel_scene_cairo::Renderer renderer({.threads = 1});
  const auto rgba = renderer.render(scene, {{1, 1, 1, 1}, width, height});
  EXPECT_TRUE(rgba) << (rgba ? "" : display(rgba.error()));
  std::vector<uint8_t> grey(size_t(width) * height);
  for (size_t i = 0; i < grey.size() && rgba; ++i)
    grey[i] = uint8_t(((*rgba)[4 * i] + (*rgba)[4 * i + 1] + (*rgba)[4 * i + 2]) / 3);
  return grey;
}

TEST(QrDecode, ThePaintedCodeReadsBackToTheSameToken) {
  const struct {
    const char* label;
    uint64_t acts, seq;
  } cases[] = {
      {"the only act of a book", 1, 0},
      {"the last act of a book of 10⁴", 10000, 9999},
  };
  for (const auto& c : cases) {
    const auto token = marlit_mesa::qr::constancia_token(certificate(c.acts, c.seq));
    ASSERT_TRUE(token) << c.label;
    const base::Bytes data(token->begin(), token->end());
    const auto symbol = qr::matriz(data);
    ASSERT_TRUE(symbol) << c.label;
    // The view takes the height the symbol needs, at least the 200 the screen asks.
    const auto side = static_cast<uint32_t>(qr_side(symbol->ancho, 4, 200.0f));
    const auto grey = grey_pixels(*symbol, side + 100, side);
    const qr::Lectura read = qr::leer_gris(side + 100, side, grey);
    ASSERT_TRUE(read) << c.label << ": " << qr::display(read.error()) << " (" << token->size()
                      << " characters, " << symbol->ancho << " modules a side)";
    ASSERT_EQ(read->size(), 1u) << c.label;
    EXPECT_EQ(std::string(read->front().begin(), read->front().end()), *token) << c.label;
    RecordProperty(std::string(c.label) + ": modules a side", int(symbol->ancho));
  }
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_widget_qr
