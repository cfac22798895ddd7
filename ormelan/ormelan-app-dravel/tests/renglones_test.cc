// How the screens' texts break into lines in a window of 1040 × 680, 900 × 600 and 640 × 480:
// the view laid out as a frame lays it out, with the fonts the program carries, and each text
// then broken at its node's width as painting breaks it. No line holds a number alone, parted
// from the word it counts or qualifies.
#include <dravel_compositor/layout_builder.h>
#include <dravel_compositor/render/medicion.h>
#include <dravel_compositor/render/montaje.h>
#include <dravel_compositor/render/rango.h>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <ormelan_app/vista.h>
#include <ormelan_modelo/acciones.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../ormelan-modelo/tests/ayllu.h"
#include "arbol.h"

namespace ormelan_app {
namespace {

namespace cm = dravel_compositor;

// A text of a screen as it is drawn: its lines, and, for a button's label, how wide the
// button is and how wide the label is on one line.
struct Renglones {
  std::vector<std::string> lineas;
  bool boton = false;
  float ancho_boton = 0.0f;
  float ancho_etiqueta = 0.0f;
};

// Each text of the screen of `m` in a window `ancho` × `alto`, as the lines it is drawn in.
std::vector<Renglones> renglones(const Modelo& m, float ancho, float alto) {
  dravel_text::Typesetter tipografo(dravel_shape::SystemFonts::Skip);
  cm::ViewNode vista = vista::ver(m, prueba::tema());
  if (cm::layout_builder::has_layout_builder(vista)) {
    const auto tamanos =
        cm::layout_builder::first_pass(tipografo, vista::ver(m, prueba::tema()), ancho, alto);
    size_t cursor = 0;
    vista = cm::layout_builder::expand_rec(std::move(vista), tamanos, cursor);
  }
  dravel_layout::LayoutTree arbol;
  const cm::Mounted montado = cm::render::montaje::mount(arbol, std::move(vista));
  const auto dispuesto = arbol.compute_with_measure_reciclando(
      montado.root, ancho, alto, cm::render::medicion::MeasureNodes(tipografo, montado));
  EXPECT_TRUE(dispuesto);
  std::vector<Renglones> out;
  if (!dispuesto) return out;
  for (const cm::MountedNode& n : montado.nodes) {
    const auto caja = dispuesto->get(n.layout_node);
    if (!n.text || n.text->content.empty() || !caja) continue;
    const cm::TextSpec& t = *n.text;
    const std::optional<float> limite =
        t.no_wrap ? std::nullopt : std::optional(cm::render::rango::ancho_de_texto(*caja));
    const std::optional<std::string_view> familia =
        t.family ? std::optional<std::string_view>(*t.family) : std::nullopt;
    const dravel_text::Layout trazado =
        t.spans
            ? tipografo.layout_spans(t.content, t.size, t.colour.to_array(), t.weight,
                                     t.line_height, t.italic, familia, t.underline, t.strikethrough,
                                     *t.spans, limite, t.align)
            : tipografo.layout_clamped(t.content, t.size, limite, t.align, t.line_height, t.italic,
                                       familia, t.weight, std::nullopt, t.ellipsis, t.underline,
                                       t.strikethrough, t.letter_spacing, t.word_spacing,
                                       t.break_anywhere, t.features, t.variations, t.stretch);
    Renglones r;
    for (const dravel_shape::Line& l : trazado.lines())
      r.lineas.push_back(t.content.substr(l.text_start, l.text_end - l.text_start));
    r.boton = n.semantics && n.semantics->role == cm::kRoleButton;
    if (r.boton) {
      r.ancho_boton = caja->w;
      r.ancho_etiqueta =
          tipografo
              .layout_clamped(t.content, t.size, std::nullopt, t.align, t.line_height, t.italic,
                              familia, t.weight, std::nullopt, false, t.underline, t.strikethrough,
                              t.letter_spacing, t.word_spacing, false, t.features, t.variations,
                              t.stretch)
              .width();
    }
    out.push_back(std::move(r));
  }
  return out;
}

// A line of a text broken in several that holds a number and no word.
bool huerfano(const std::vector<std::string>& lineas, const std::string& linea) {
  if (lineas.size() < 2) return false;
  const bool cifra =
      std::any_of(linea.begin(), linea.end(), [](char c) { return c >= '0' && c <= '9'; });
  const bool letra = std::any_of(linea.begin(), linea.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           static_cast<unsigned char>(c) == 0xc3;
  });
  return cifra && !letra;
}

// What a button keeps clear at each side of its label.
constexpr float kHolgura = 8.0f;

// A crowded community on every screen: nine members, one with a long alias, a quorum of five, the
// member at this computer present; with her secret vote cast and then its envelope opened, the
// quorum met; closed, unsigned and then signed; and entered into the book. No line holds a number
// alone, and every button's label stands on one line inside it.
TEST(Renglones, NoNumberStandsAloneAndEveryLabelFitsItsButtonAtThreeWindowSizes) {
  prueba::Ayllu ayllu(
      {"ana", "beto", "ceci", "dora", "eloy", "fito", "gala", "hugo", "maximiliana"});
  ayllu.constituir();
  ayllu.abrir_libro();
  auto llamada = ayllu.llamada();
  llamada.quorum = 5;
  ayllu.convocar(llamada);
  ayllu.asisten({0});
  std::vector<Modelo> estados;
  const auto estado = [&] {
    estados.push_back(modelo::cargar_en(ayllu.path(), Vista::Ayllu, "ana"));
  };
  estado();
  ayllu.asisten({0, 1, 2, 3, 4});
  ASSERT_TRUE(modelo::votar(ayllu.almacen, "ana", "2", 2));
  estado();
  ASSERT_TRUE(modelo::abrir_sobre(ayllu.almacen, "ana", "2"));
  estado();
  ayllu.cierra({});
  estado();
  ayllu.cierra({0, 1});
  estado();
  ASSERT_TRUE(modelo::asentar(ayllu.almacen, "ana"));
  estado();

  const std::pair<float, float> tamanos[] = {{1040, 680}, {900, 600}, {640, 480}};
  for (size_t i = 0; i < estados.size(); ++i)
    for (const auto& [ancho, alto] : tamanos)
      for (const Vista vista :
           {Vista::Ayllu, Vista::Convocatoria, Vista::Asamblea, Vista::Acta, Vista::Libro}) {
        Modelo& m = estados[i];
        m.vista = vista;
        SCOPED_TRACE(fmt::format("{} at {}x{}, state {}", modelo::titulo(vista), ancho, alto, i));
        const auto textos = renglones(m, ancho, alto);
        ASSERT_FALSE(textos.empty());
        for (const Renglones& r : textos) {
          const std::string todo = fmt::format("{}", fmt::join(r.lineas, "|"));
          for (const std::string& linea : r.lineas)
            EXPECT_FALSE(huerfano(r.lineas, linea))
                << "«" << linea << "» alone, of «" << todo << "»";
          if (!r.boton) continue;
          EXPECT_EQ(r.lineas.size(), 1u) << "the label «" << todo << "» breaks";
          EXPECT_LE(r.ancho_etiqueta + 2 * kHolgura, r.ancho_boton)
              << "the label «" << todo << "» is " << r.ancho_etiqueta << " px in a button "
              << r.ancho_boton << " px wide";
        }
      }
}

// The code face the screens set commands in is a family the program carries, and monospace.
TEST(Renglones, CommandsAreSetInAMonospaceFamilyTheProgramCarries) {
  dravel_text::Typesetter tipografo(dravel_shape::SystemFonts::Skip);
  const std::string_view familia = prueba::tema().code_family;
  ASSERT_TRUE(tipografo.hay_familia(familia)) << familia;
  const auto ancho = [&](std::string_view texto) {
    return tipografo
        .layout(texto, 15, std::nullopt, 0, 1.2f, false, familia, 400, false, false, 0, 0)
        .width();
  };
  EXPECT_EQ(ancho("iiiiiiii"), ancho("MMMMMMMM"));
  EXPECT_GT(ancho("iiiiiiii"), 0.0f);
}

}  // namespace
}  // namespace ormelan_app
