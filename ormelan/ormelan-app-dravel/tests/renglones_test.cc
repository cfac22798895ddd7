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
#include <limits>
#include <string>
#include <vector>

#include "../../ormelan-modelo/tests/ayllu.h"
#include "arbol.h"
#include "disposicion.h"

namespace ormelan_app {
namespace AYLLU_ARCHIVO_PRUEBA {

namespace cm = dravel_compositor;

// A text of a screen as it is drawn: its lines, and, for a button's label, how wide the
// button is and how wide the label is on one line.
struct Renglones {
  std::vector<std::string> lineas;
  // Where its ink lies across the window: from the start of its leftmost line to the end of
  // its rightmost.
  float izquierda = 0.0f, derecha = 0.0f;
  // What the clipping nodes around it leave in sight across the window.
  float visible_desde = std::numeric_limits<float>::lowest();
  float visible_hasta = std::numeric_limits<float>::max();
  bool boton = false;
  float ancho_boton = 0.0f;
  float ancho_etiqueta = 0.0f;
};

// Each text of the screen of `m` in a window `ancho` × `alto`, as the lines it is drawn in.
std::vector<Renglones> renglones(const Modelo& m, float ancho, float alto) {
  dravel_text::Typesetter tipografo(dravel_shape::SystemFonts::Skip);
  const prueba::Dispuesta d(m, tipografo, ancho, alto);
  EXPECT_TRUE(d.cajas);
  const cm::Mounted& montado = d.montado;
  const auto& dispuesto = d.cajas;
  std::vector<Renglones> out;
  if (!dispuesto) return out;
  for (size_t i = 0; i < montado.nodes.size(); ++i) {
    const cm::MountedNode& n = montado.nodes[i];
    const auto caja = dispuesto->get(n.layout_node);
    if (!n.text || n.text->content.empty() || !caja) continue;
    const cm::TextSpec& t = *n.text;
    const dravel_layout::Rect dentro = cm::render::rango::caja_de_texto(n, *caja);
    const std::optional<float> limite =
        t.no_wrap ? std::nullopt : std::optional(cm::render::rango::ancho_de_texto(dentro));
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
    cm::for_each_ancestor(montado.nodes, i, [&](size_t j) {
      if (!montado.nodes[j].clip) return true;
      if (const auto recorte = dispuesto->get(montado.nodes[j].layout_node)) {
        r.visible_desde = std::max(r.visible_desde, recorte->x);
        r.visible_hasta = std::min(r.visible_hasta, recorte->x + recorte->w);
      }
      return true;
    });
    r.izquierda = std::numeric_limits<float>::max();
    r.derecha = std::numeric_limits<float>::lowest();
    for (const dravel_shape::Line& l : trazado.lines()) {
      r.lineas.push_back(t.content.substr(l.text_start, l.text_end - l.text_start));
      if (l.width <= 0.0f) continue;
      r.izquierda = std::min(r.izquierda, dentro.x + l.offset);
      r.derecha = std::max(r.derecha, dentro.x + l.offset + l.width);
    }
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
        m.ventana.vista = vista;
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

// The commands the screens set in the code face, as the lines they are drawn in: the empty
// folder's notice, the call screen of a community with no call and the book's caption. Each
// argument, a flag with its value and the program with its subcommand stand whole on one line
// at every window size, so that each line reads as it is typed; the text itself is the plain
// command, without invisible marks.
TEST(Renglones, CommandsBreakOnlyBetweenTheirArguments) {
  const struct {
    const char* nombre;
    std::vector<std::string> piezas;
  } ordenes[] = {
      {"constituir", {"ormelan constituir", "--umbral M", "<alias…>"}},
      {"convocar",
       {"ormelan convocar", "--como <alias>", "--inicia +10d", "--quorum N", "--punto \"1:título\"",
        "--propuesta \"1:texto\""}},
      {"verificar", {"ormelan verificar"}},
  };
  prueba::Carpeta vacia;
  Modelo sin_ayllu = modelo::cargar_en(vacia.ruta(), Vista::Convocatoria, std::nullopt);
  prueba::Ayllu ayllu;
  ayllu.constituir();
  ayllu.abrir_libro();
  Modelo sin_convocar = modelo::cargar_en(ayllu.path(), Vista::Convocatoria, "ana");
  ayllu.convocar(ayllu.llamada());
  ayllu.asisten({0, 1});
  ayllu.cierra({0, 1});
  ASSERT_TRUE(modelo::asentar(ayllu.almacen, "ana"));
  Modelo libro = modelo::cargar_en(ayllu.path(), Vista::Libro, "ana");
  ASSERT_FALSE(libro.actas().empty());
  ASSERT_TRUE(libro.actas().back().token);

  const std::pair<float, float> tamanos[] = {{1040, 680}, {900, 600}, {640, 480}};
  for (const auto& [ancho, alto] : tamanos)
    for (const auto& [m, orden] :
         {std::pair{&sin_ayllu, &ordenes[0]}, std::pair{&sin_convocar, &ordenes[1]},
          std::pair{&libro, &ordenes[2]}}) {
      SCOPED_TRACE(fmt::format("{} at {}x{}", orden->nombre, ancho, alto));
      const std::string entera = fmt::format("{}", fmt::join(orden->piezas, " "));
      const auto textos = renglones(*m, ancho, alto);
      const auto texto = std::find_if(textos.begin(), textos.end(), [&](const Renglones& r) {
        return fmt::format("{}", fmt::join(r.lineas, "")).find(entera) != std::string::npos;
      });
      ASSERT_NE(texto, textos.end()) << "no text holds «" << entera << "»";
      const std::string todo = fmt::format("{}", fmt::join(texto->lineas, "|"));
      for (const std::string& pieza : orden->piezas)
        EXPECT_TRUE(
            std::any_of(texto->lineas.begin(), texto->lineas.end(),
                        [&](const std::string& l) { return l.find(pieza) != std::string::npos; }))
            << "«" << pieza << "» is parted: «" << todo << "»";
      if (ancho == 640.0f && orden->piezas.size() > 3) {
        EXPECT_GT(texto->lineas.size(), 2u) << "the command does not wrap at all: «" << todo << "»";
      }
    }
}

// The notices of damaged files, long enough to wrap, on every screen at three window sizes:
// every line is drawn right of the rail (8 pixels in, 52 wide), whose glyphs cover what lies
// under them, inside the window, and whole inside the panel that clips it.
TEST(Renglones, NoTextIsDrawnUnderTheRail) {
  prueba::Ayllu ayllu;
  ayllu.constituir();
  ayllu.abrir_libro();
  ayllu.convocar(ayllu.llamada());
  ayllu.asisten({0, 1});
  ayllu.cierra({0, 1});
  Modelo m = modelo::cargar_en(ayllu.path(), Vista::Ayllu, "ana");
  const modelo::Aviso danado{
      "El archivo libro.estado de esta carpeta no se puede leer: su última entrada no "
      "concuerda con su firma; las constancias ya entregadas se siguen comprobando",
      "ormelan verificar --autoridad <archivo> --testigo <archivo>"};
  // An action's refusal on the notice line, and the roll, the minutes and the book damaged.
  m.ventana.aviso_de_accion = danado.entero();
  modelo::Leido& leido = std::get<modelo::Leido>(m.leido);
  std::get<modelo::Comunidad>(leido.ayllu.estado).padron_danado = danado;
  leido.acta.estado = danado;
  leido.libro = danado;
  constexpr float kFinDelRail = 8.0f + 52.0f;
  const std::pair<float, float> tamanos[] = {{1040, 680}, {900, 600}, {640, 480}};
  for (const auto& [ancho, alto] : tamanos)
    for (const Vista vista :
         {Vista::Ayllu, Vista::Convocatoria, Vista::Asamblea, Vista::Acta, Vista::Libro}) {
      m.ventana.vista = vista;
      SCOPED_TRACE(fmt::format("{} at {}x{}", modelo::titulo(vista), ancho, alto));
      for (const Renglones& r : renglones(m, ancho, alto)) {
        // The rail's own glyphs lie wholly inside it.
        if (r.lineas.empty() || r.derecha < r.izquierda || r.derecha <= kFinDelRail) continue;
        const std::string todo = fmt::format("{}", fmt::join(r.lineas, "|"));
        EXPECT_GE(r.izquierda, kFinDelRail) << "«" << todo << "»";
        EXPECT_LE(r.derecha, ancho) << "«" << todo << "»";
        // No letter is cut by the panel's edge.
        EXPECT_GE(r.izquierda, r.visible_desde) << "«" << todo << "»";
        EXPECT_LE(r.derecha, r.visible_hasta + 1.0f) << "«" << todo << "»";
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

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_app
