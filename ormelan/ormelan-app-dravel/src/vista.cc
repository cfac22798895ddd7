#include "ormelan_app/vista.h"

#include <base/bytes.h>
#include <dravel_compositor/hit.h>
#include <dravel_widget_dock_rail/dock_rail.h>
#include <dravel_widget_qr/qr.h>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <qr/qr.h>
#include <xxhash.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace ormelan_app::vista {

namespace {

using dravel_compositor::kRoleAlert;
using dravel_compositor::kRoleButton;
using dravel_compositor::kRoleGroup;
using dravel_compositor::kRoleHeading;
using dravel_compositor::kRoleList;
using dravel_compositor::kRoleListItem;
using dravel_compositor::kRoleStatus;
using dravel_compositor::kRoleTabList;
using dravel_compositor::ViewNode;
using dravel_flex::AlignContent;
using dravel_flex::AlignItems;
using dravel_flex::FlexDirection;
using dravel_flex::Length;

constexpr std::array<std::string_view, 5> kGlifos = {"⚭", "✎", "✋", "⚖", "▤"};
constexpr size_t kPantallas = kGlifos.size();

// The scroll areas' keys: the members' row of the header, and one panel per screen.
constexpr uint64_t kAreaMiembros = 0x6f72'6d65'6c61'6e00ull;
constexpr uint64_t kAreaPanel = kAreaMiembros + 1;
// The width of the channel on the right of the panel where its position indicator runs,
// and the height of the members' row, with room under the buttons for its own.
constexpr float kCanalIndicador = 10.0f;
constexpr float kAltoMiembros = 46.0f;
// Mixed into the shown act's focus key for its code, which its button already uses.
constexpr uint64_t kClaveConstancia = 0x636f'6e73'7461'6e63ull;

// The focus key of the code of act `numero`.
uint64_t clave_de_constancia(uint64_t numero) {
  return clave_de_foco(msg::ElegirActa{numero}) ^ kClaveConstancia;
}

// A text at a size in a colour.
V texto(std::string contenido, float tamano, Color color) {
  return V().text(std::move(contenido), tamano, color);
}
V texto(std::string_view contenido, float tamano, Color color) {
  return V().text(contenido, tamano, color);
}
V texto(const char* contenido, float tamano, Color color) {
  return V().text(contenido, tamano, color);
}

// The view kept on one line at its natural width: a title, a count with its word.
V sin_cortar(V v) {
  if (v.ViewNode::text) v.ViewNode::text->no_wrap = true;
  v.style.flex_shrink = 0.0f;
  return v;
}

// A text set from the start of its line.
V a_la_izquierda(V v) {
  if (v.ViewNode::text) v.ViewNode::text->align = dravel_compositor::kAlignStart;
  return v;
}

// A text that takes the room its row leaves and wraps inside it.
V que_envuelve(V v) {
  if (v.ViewNode::text) v.ViewNode::text->align = dravel_compositor::kAlignStart;
  v.style.flex_grow = 1.0f;
  v.style.flex_shrink = 1.0f;
  v.style.flex_basis = Length::px(0);
  v.style.min_size.width = Length::px(0);
  return v;
}

// Makes `v` focusable under the key given: the reader reaches it by Tab. A text that takes the
// focus (a heading, an empty screen's words, the notice) is given room around it, outside its
// place in the layout, so that the focus ring, drawn just outside a node, sits clear of the
// letters and reads as a mark on the text rather than a field's edge. A centred text is laid
// out inside that room, centred, so the room is even on every side; a text kept from wrapping
// is drawn from its node's start, so it is given none.
V con_foco(V v, uint64_t clave) {
  v.focus_key = clave;
  if (v.ViewNode::text && !v.fill && v.ViewNode::text->align == dravel_compositor::kAlignCentre &&
      !v.ViewNode::text->no_wrap) {
    constexpr float kAireX = 6.0f, kAireY = 4.0f;
    v.style.padding = {Length::px(kAireX), Length::px(kAireX), Length::px(kAireY),
                       Length::px(kAireY)};
    v.style.margin = {Length::px(-kAireX), Length::px(-kAireX), Length::px(-kAireY),
                      Length::px(-kAireY)};
    v.radius = 6;
  }
  return v;
}

// Whether `v` or a node inside it takes the focus under `clave`.
bool tiene_clave(const dravel_compositor::ViewNode& v, uint64_t clave) {
  if (v.focus_key == clave) return true;
  return std::any_of(
      v.children.begin(), v.children.end(),
      [&](const dravel_compositor::ViewNode& hijo) { return tiene_clave(hijo, clave); });
}

// Makes `v` focusable under a key of its own, named by `nombre` (no message has such a key);
// the focus lands on it when the control pressed inside it goes away.
V enfocable(V v, std::string_view nombre) {
  constexpr uint64_t kSemilla = 0x6f726d656c616e76;
  return con_foco(std::move(v), XXH3_64bits_withSeed(nombre.data(), nombre.size(), kSemilla));
}

// A card the reader hears as one thing when the focus lands on it: focusable, named by what
// it tells. Left without a role, so that it never stands for a button inside it.
V resumen(V v, std::string nombre, std::string_view clave) {
  return enfocable(std::move(v).aria_label(std::move(nombre)), clave);
}

// A text that tells the screen's state: its one status bar, at the window's foot, which the
// reader's status-bar key reads from anywhere and whose changes it announces.
V estado(std::string contenido, float tamano, Color color) {
  std::string etiqueta = contenido;
  return V()
      .text(std::move(contenido), tamano, color)
      .role(kRoleStatus)
      .aria_label(std::move(etiqueta));
}

// A text a reader is not given: another node tells it already, with what it belongs to.
V callado(V v) {
  if (!v.semantics) v.semantics.emplace();
  v.semantics->hidden = true;
  return v;
}

// An empty view that pushes the siblings after it to the far end of a row.
V espaciador() {
  V v;
  v.style.flex_grow = 1.0f;
  return v;
}

// The views, moved into a list.
template <typename... Vs>
std::vector<V> lista(Vs&&... vs) {
  std::vector<V> out;
  out.reserve(sizeof...(Vs));
  (out.push_back(std::forward<Vs>(vs)), ...);
  return out;
}

// A row (or column) 100 % wide: its height (absent: automatic), horizontal padding, the gap
// between its children, and whether they are centred on the cross axis.
struct Marco {
  std::optional<float> alto;
  float relleno_x = 0.0f;
  float hueco = 0.0f;
  bool centrada = false;
  FlexDirection direccion = FlexDirection::Row;
};

V caja(Marco c, std::vector<V> hijos) {
  V v;
  v.style.flex_direction = c.direccion;
  v.style.size.width = Length::percent(1.0f);
  if (c.alto) v.style.size.height = Length::px(*c.alto);
  v.style.padding.left = v.style.padding.right = Length::px(c.relleno_x);
  v.style.gap = {Length::px(c.hueco), Length::px(c.hueco)};
  if (c.centrada) v.style.align_items = AlignItems::Center;
  return std::move(v).children(std::move(hijos));
}

V fila(float alto, float relleno_x, float hueco, std::vector<V> hijos) {
  return caja({alto, relleno_x, hueco, true}, std::move(hijos));
}

// A row at least `alto` high that grows with a wrapped text, its children centred across.
V fila_que_crece(float alto, float relleno_x, float hueco, std::vector<V> hijos) {
  V v = caja({std::nullopt, relleno_x, hueco, true}, std::move(hijos));
  v.style.min_size.height = Length::px(alto);
  v.style.padding.top = v.style.padding.bottom = Length::px(6);
  return v;
}

V columna(float hueco, std::vector<V> hijos) {
  return caja({std::nullopt, 0.0f, hueco, false, FlexDirection::Column}, std::move(hijos));
}

// A card: a row or column with a background and rounded corners.
V tarjeta(V v, Color fondo, double radio) {
  v.fill = fondo;
  v.radius = radio;
  return v;
}

std::string numero(uint64_t n) { return fmt::format("{}", n); }

// ---- Commands in a sentence ----
//
// A command the user types is set in the theme's code face, inside its sentence, and never
// between marks of any kind: what shows is what is typed.

// A piece of a sentence: words, or a command.
struct Trozo {
  std::string_view texto;
  bool orden = false;
};
constexpr Trozo orden(std::string_view texto) { return {texto, true}; }

// The stretches of a command that a line never parts, as byte ranges of it: the program with
// the words of its subcommand ("ormelan libro abrir"), each option with its value ("--quorum
// N"), and every other argument whole, a quoted one with its spaces. A narrow window breaks
// the command only at the spaces between them, so that every line reads as typed.
std::vector<std::pair<size_t, size_t>> tramos_de_orden(std::string_view orden) {
  std::vector<std::pair<size_t, size_t>> argumentos;
  bool entre_comillas = false;
  size_t inicio = std::string_view::npos;
  for (size_t i = 0; i <= orden.size(); ++i) {
    if (i == orden.size() || (orden[i] == ' ' && !entre_comillas)) {
      if (inicio != std::string_view::npos) argumentos.emplace_back(inicio, i);
      inicio = std::string_view::npos;
      continue;
    }
    if (inicio == std::string_view::npos) inicio = i;
    if (orden[i] == '"') entre_comillas = !entre_comillas;
  }
  const auto es_opcion = [&](size_t k) { return orden[argumentos[k].first] == '-'; };
  const auto es_palabra = [&](size_t k) {
    const std::string_view palabra =
        orden.substr(argumentos[k].first, argumentos[k].second - argumentos[k].first);
    return std::all_of(palabra.begin(), palabra.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  };
  std::vector<std::pair<size_t, size_t>> tramos;
  for (size_t k = 0; k < argumentos.size();) {
    size_t fin = k + 1;
    if (k == 0 && es_palabra(0))
      while (fin < argumentos.size() && es_palabra(fin)) ++fin;
    else if (es_opcion(k) && fin < argumentos.size() && !es_opcion(fin))
      ++fin;
    tramos.emplace_back(argumentos[k].first, argumentos[fin - 1].second);
    k = fin;
  }
  return tramos;
}

// The sentence made of the pieces, its commands in the code face, each kept whole within
// its arguments.
V frase(std::span<const Trozo> trozos, float tamano, Color color, const Theme& t) {
  std::string contenido;
  std::vector<dravel_text::TextSpan> codigo;
  for (const Trozo& trozo : trozos) {
    const size_t desde = contenido.size();
    contenido += trozo.texto;
    if (!trozo.orden || contenido.size() == desde) continue;
    codigo.push_back(
        {.family = std::string(t.code_family), .start = desde, .end = contenido.size()});
    for (const auto& [inicio, fin] : tramos_de_orden(trozo.texto))
      codigo.push_back({.start = desde + inicio, .end = desde + fin, .keep_together = true});
  }
  V v = texto(std::move(contenido), tamano, color);
  if (!codigo.empty()) v.ViewNode::text->spans = std::move(codigo);
  return v;
}
V frase(std::initializer_list<Trozo> trozos, float tamano, Color color, const Theme& t) {
  return frase(std::span(trozos.begin(), trozos.size()), tamano, color, t);
}

// The pieces of a notice that comes from the load or an action: such texts mark the command
// they name between backticks, which are taken away here.
std::vector<Trozo> trozos_de_aviso(std::string_view aviso) {
  std::vector<Trozo> trozos;
  bool en_orden = false;
  for (size_t at = 0; at <= aviso.size();) {
    const size_t fin = std::min(aviso.find('`', at), aviso.size());
    if (fin > at) trozos.push_back({aviso.substr(at, fin - at), en_orden});
    en_orden = !en_orden;
    at = fin + 1;
  }
  return trozos;
}

// A notice for the user (what failed, what is being opened) as an alert, told when it comes
// up, its command in the code face; the reader hears its plain words.
V aviso_de(std::string_view aviso, float tamano, Color color, const Theme& t) {
  V v = frase(trozos_de_aviso(aviso), tamano, color, t);
  std::string etiqueta = v.ViewNode::text->content;
  return std::move(v).role(kRoleAlert).aria_label(std::move(etiqueta));
}

// ---- Contrast ----
//
// Every text must stand out from what is behind it by 4.5 : 1 (3 : 1 from 18 px up) and
// every filled control from what surrounds it by 3 : 1, in WCAG 2.1's terms, whatever the
// theme. The screens keep their colours where a pair reaches that; where it falls short, a
// text takes the first of the theme's own colours that reaches it, and a control keeps its
// fill and gains an outline in one.

double canal_lineal(float c) {
  return c <= 0.03928f ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Remembered for the last colours seen on this thread: a screen uses a handful of colours
// over thousands of nodes.
double luminancia(Color c) {
  struct Recordada {
    Color color{-1.0f, -1.0f, -1.0f, -1.0f};
    double luminancia = 0.0;
  };
  thread_local std::array<Recordada, 64> recordadas{};
  const uint32_t clave = std::bit_cast<uint32_t>(c.r) * 73856093u ^
                         std::bit_cast<uint32_t>(c.g) * 19349663u ^
                         std::bit_cast<uint32_t>(c.b) * 83492791u;
  Recordada& r = recordadas[clave % recordadas.size()];
  if (r.color.r != c.r || r.color.g != c.g || r.color.b != c.b)
    r = {c, 0.2126 * canal_lineal(c.r) + 0.7152 * canal_lineal(c.g) + 0.0722 * canal_lineal(c.b)};
  return r.luminancia;
}

double contraste(Color a, Color b) {
  const double la = luminancia(a), lb = luminancia(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour as it shows over an opaque background.
Color sobre(Color c, Color fondo) {
  const float a = std::clamp(c.a, 0.0f, 1.0f);
  return Color{c.r * a + fondo.r * (1 - a), c.g * a + fondo.g * (1 - a),
               c.b * a + fondo.b * (1 - a), 1.0f};
}

// `deseado` when it reaches `minimo` against `fondo`; else the first of the theme's colours
// that does, in an order that keeps a text's weight (the text colours first); else the one
// of them that stands out most.
Color que_contraste(Color deseado, Color fondo, double minimo, const Theme& t) {
  if (contraste(sobre(deseado, fondo), fondo) >= minimo) return deseado;
  const Color candidatos[] = {t.fg_text,      t.fg_muted,     t.accent,        t.border_focus,
                              t.bg_app,       t.bg_panel,     t.bg_input,      t.fg_placeholder,
                              t.border,       t.bg_selected,  t.bg_button,     t.bg_button_hover,
                              t.bg_panel_alt, t.bg_row_hover, t.bg_input_focus};
  Color mejor = deseado;
  double maximo = 0.0;
  for (const Color& c : candidatos) {
    const double k = contraste(sobre(c, fondo), fondo);
    if (k >= minimo) return c;
    if (k > maximo) maximo = k, mejor = c;
  }
  return mejor;
}

constexpr double kTextoMinimo = 4.5;
constexpr double kTextoGrandeMinimo = 3.0;
constexpr float kTextoGrande = 18.0f;
constexpr double kControlMinimo = 3.0;

// What acts when pressed; a card or a heading that only takes the focus, for the reader to
// hear it, is no control.
bool es_control(const ViewNode& v) { return v.on_click || (v.rare && v.rare->on_click_at); }

double minimo_de_texto(float tamano) {
  return tamano >= kTextoGrande ? kTextoGrandeMinimo : kTextoMinimo;
}

// Whether every text of the node and of its descendants down to the next filled node can
// reach its ratio over `fondo` in some colour of the theme.
bool legible(const ViewNode& v, Color fondo, const Theme& t) {
  if (v.text && !v.text->runs && !v.text->content.empty()) {
    const double minimo = minimo_de_texto(v.text->size);
    if (contraste(sobre(que_contraste(v.text->colour, fondo, minimo, t), fondo), fondo) < minimo)
      return false;
  }
  return std::all_of(v.children.begin(), v.children.end(),
                     [&](const ViewNode& hijo) { return hijo.fill || legible(hijo, fondo, t); });
}

// Mends the pairs of the subtree that fall short, `fondo` being what lies behind it.
void ajustar_contraste(ViewNode& v, Color fondo, const Theme& t) {
  Color propio = fondo;
  if (v.fill) {
    propio = sobre(*v.fill, fondo);
    // A fill on which no colour of the theme makes its text legible gives way to the first
    // of the theme's surfaces on which one does.
    if (!legible(v, propio, t)) {
      const Color superficies[] = {t.bg_input,  t.bg_panel,       t.bg_app,
                                   t.bg_button, t.bg_input_focus, t.bg_row_hover};
      for (const Color& c : superficies)
        if (legible(v, sobre(c, fondo), t)) {
          v.fill = c;
          propio = sobre(c, fondo);
          break;
        }
    }
    if (es_control(v) && contraste(propio, fondo) < kControlMinimo &&
        !(v.rare && v.rare->border &&
          contraste(sobre(v.rare->border->colour, fondo), fondo) >= kControlMinimo))
      v.raro().border =
          dravel_compositor::Border{que_contraste(t.fg_muted, fondo, kControlMinimo, t), 1.5};
  }
  if (v.text && !v.text->runs) {
    const double minimo = minimo_de_texto(v.text->size);
    v.text->colour = que_contraste(v.text->colour, propio, minimo, t);
  }
  for (ViewNode& hijo : v.children) ajustar_contraste(hijo, propio, t);
}

bool quorum_alcanzado(const Modelo& m) { return m.presentes >= m.quorum; }

// Pieces of a line that wrap between them and never inside one, a space apart: a narrow
// window breaks the line where the pieces meet, so that no count is parted from its word.
V en_piezas(std::vector<std::string> piezas, float tamano, Color color) {
  std::vector<V> hijos;
  hijos.reserve(piezas.size());
  for (std::string& pieza : piezas)
    hijos.push_back(sin_cortar(texto(std::move(pieza), tamano, color)));
  V v = caja({std::nullopt, 0.0f, 0.0f, true}, std::move(hijos));
  v.style.size.width = Length::automatic();
  v.style.flex_wrap = dravel_flex::FlexWrap::Wrap;
  // About the width of a space at that size.
  v.style.gap.width = Length::px(tamano * 0.28f);
  v.style.flex_shrink = 1.0f;
  return v;
}

// What the screens say where there is no community to show, and their status bars with them.
constexpr std::string_view kSinAyllu = "todavía no hay ayllu constituido en este equipo.";

V sin_ayllu(const Theme& t) { return enfocable(texto(kSinAyllu, 16, t.fg_muted), "sin ayllu"); }

// ---- Notices ----

// The words of a notice and the command they name, in the code face; read as one text.
V con_orden(const modelo::Aviso& aviso, float tamano, Color color, const Theme& t) {
  const std::string palabras = aviso.orden.empty() ? aviso.texto : aviso.texto + " ";
  return frase({{palabras}, orden(aviso.orden)}, tamano, color, t).aria_label(aviso.entero());
}

// What a screen says of a file of the folder it cannot use, in place of what the file holds:
// a notice, which the focus can reach; the screen's own state stays its one status.
V danado(const modelo::Aviso& aviso, const Theme& t, std::string_view clave) {
  return enfocable(con_orden(aviso, 15, t.accent, t).role(kRoleAlert), clave);
}

// Why the folder shows no assembly in course although it may hold one: its constitution,
// its pointer to the assembly, or the assembly's file cannot be used. Null when none.
const modelo::Aviso* sin_asamblea(const Modelo& m) {
  for (const auto* aviso : {&m.constitucion_danada, &m.puntero_danado, &m.asamblea_danada})
    if (*aviso) return &**aviso;
  return nullptr;
}

// Minutes that are there close the assembly, even when they cannot be read.
bool cerrada(const Modelo& m) { return m.hay_acta || m.acta_danada.has_value(); }

// ---- The community and the call ----

V fila_miembro(const modelo::FilaMiembro& miembro, const Theme& t) {
  return tarjeta(
      fila(46, 14, 10,
           lista(texto(miembro.alias, 17, t.fg_text), espaciador(),
                 texto(miembro.llave_aqui ? "llave en este equipo" : "", 13, t.fg_muted))),
      t.bg_panel_alt, 8);
}

// How the item is decided, as the agenda marks it.
std::string_view como_se_decide(const modelo::FilaPunto& punto) {
  if (!punto.se_vota) return "informa, no se vota";
  if (!punto.tiene_propuesta) return "se vota";
  return punto.secreta ? "se vota en secreto" : "se vota a mano alzada";
}

V fila_punto_convocado(const modelo::FilaPunto& punto, const Theme& t) {
  return tarjeta(fila_que_crece(52, 14, 10,
                                lista(sin_cortar(texto(punto.clave, 15, t.fg_muted)),
                                      que_envuelve(texto(punto.titulo, 17, t.fg_text)),
                                      sin_cortar(texto(como_se_decide(punto), 14,
                                                       punto.se_vota ? t.accent : t.fg_muted)))),
                 t.bg_panel_alt, 8);
}

// ---- The assembly room ----

// What the book screen says while the book is verified.
constexpr std::string_view kVerificando =
    "verificando el libro: su veredicto sale en cuanto termine";

// What the room shows in place of presence and vote controls once the minutes exist.
constexpr std::string_view kSalaCerrada = "la asamblea está cerrada: el acta tiene el escrutinio";

V tarjeta_quorum(const Modelo& m, const Theme& t) {
  const bool hay = quorum_alcanzado(m);
  const std::string_view veredicto = hay ? "HAY QUÓRUM" : "SIN QUÓRUM";
  const std::string cuenta =
      fmt::format("{} de {} presentes · quórum {}", m.presentes, m.miembros.size(), m.quorum);
  // The verdict is one word pair: a narrow window wraps the count beside it, never it.
  std::vector<V> hijos =
      lista(sin_cortar(texto(veredicto, 24, hay ? t.fg_text : t.accent)
                           .aria_label(fmt::format("{} — {}", veredicto, cuenta))),
            // The verdict's text tells the count too.
            callado(en_piezas({fmt::format("{} de {} presentes", m.presentes, m.miembros.size()),
                               fmt::format("· quórum {}", m.quorum)},
                              16, t.fg_muted)),
            espaciador());
  std::string nombre = fmt::format("{} — {}", veredicto, cuenta);
  if (m.yo) {
    if (m.yo_presente()) {
      hijos.push_back(texto("firmaste tu presencia", 14, t.fg_muted));
      nombre += " · firmaste tu presencia";
    } else if (cerrada(m)) {
      hijos.push_back(texto(kSalaCerrada, 14, t.fg_muted));
      nombre += std::string(" · ") + std::string(kSalaCerrada);
    } else {
      hijos.push_back(
          boton("estoy presente", 150, t.accent, t.bg_app, msg::Asistir{*m.yo, modelo::visto_en(m)})
              .aria_label(fmt::format("estoy presente: {}", *m.yo)));
    }
  }
  return resumen(
      tarjeta(fila(58, 14, 12, std::move(hijos)), hay ? t.bg_panel_alt : t.bg_selected, 10),
      std::move(nombre), "quórum");
}

// The minutes' result of the item with the key, if they hold one.
const modelo::FilaResultado* resultado_de(const Modelo& m, std::string_view clave) {
  const auto r = std::find_if(m.resultados.begin(), m.resultados.end(),
                              [&](const modelo::FilaResultado& f) { return f.punto == clave; });
  return r != m.resultados.end() ? &*r : nullptr;
}

// Where the item's vote is heading while the assembly is open; an item with nothing counted
// yet is heading nowhere.
std::string_view rumbo(const modelo::FilaPunto& p) {
  if (uint64_t{p.a_favor} + p.en_contra + p.abstenciones == 0) return "sin votos todavía";
  return p.a_favor > p.en_contra ? "va aprobada" : "no aprobada";
}

// What the tally says of the item: while the assembly is open where the vote is heading;
// once it is closed the result the minutes hold, which stands.
V desenlace(const Modelo& m, const modelo::FilaPunto& p, const Theme& t) {
  if (!m.hay_acta)
    return p.a_favor > p.en_contra ? texto(rumbo(p), 16, t.accent)
                                   : texto(rumbo(p), 16, t.fg_muted);
  const modelo::FilaResultado* r = resultado_de(m, p.clave);
  if (!r) return texto("sin resultado en el acta", 16, t.fg_muted);
  return r->aprobada ? texto("APROBADA", 16, t.accent) : texto("rechazada", 16, t.fg_muted);
}

V fila_cuenta(const Modelo& m, const modelo::FilaPunto& p, const Theme& t) {
  return fila(46, 14, 18,
              // Each count is read with its word beside it; the card's name tells the tally.
              lista(texto(numero(p.a_favor), 30, t.accent), texto("a favor", 14, t.fg_muted),
                    texto(numero(p.en_contra), 30, t.fg_text), texto("en contra", 14, t.fg_muted),
                    texto(numero(p.abstenciones), 30, t.fg_muted),
                    texto(p.abstenciones == 1 ? "abstención" : "abstenciones", 14, t.fg_muted),
                    espaciador(), desenlace(m, p, t)));
}

// What a member may do on an item voted here; empty without a chosen alias.
std::vector<V> controles(const Modelo& m, const modelo::FilaPunto& p, const Theme& t) {
  const std::string& yo = *m.yo;
  // Closed: the minutes hold the tally, and nothing here may add to it.
  if (cerrada(m)) return lista(texto(kSalaCerrada, 14, t.fg_muted));
  if (!m.yo_presente()) return lista(texto("firmá tu presencia para votar", 14, t.fg_muted));
  // An envelope that no file here opens is voted again: the new envelope is the vote.
  if (!p.ya_vote || p.sobre_danado) {
    constexpr std::array<std::string_view, 3> kOpciones = {"a favor", "en contra", "me abstengo"};
    std::vector<V> botones;
    // Named by what they do alone: they sit inside the item's card, which names the item.
    for (uint8_t eleccion = 0; eleccion < kOpciones.size(); ++eleccion)
      botones.push_back(boton(std::string(kOpciones[eleccion]), 118, t.bg_panel_alt, t.fg_text,
                              msg::Votar{yo, p.clave, eleccion, modelo::visto_en(m, &p)}));
    return botones;
  }
  if (!p.secreta) return lista(texto("ya votaste", 14, t.fg_muted));
  // Opening it again adds the same opening once more: the button says so, beside what was
  // done.
  const std::string_view abrir = p.sobre_abierto ? "abrir mi sobre otra vez" : "abrir mi sobre";
  std::vector<V> hijos;
  if (p.sobre_abierto) hijos.push_back(texto("tu sobre está abierto", 14, t.fg_muted));
  hijos.push_back(boton(std::string(abrir), p.sobre_abierto ? 200 : 140, t.bg_row_hover, t.fg_text,
                        msg::AbrirSobre{yo, p.clave, modelo::visto_en(m, &p)}));
  return hijos;
}

V tarjeta_punto(const Modelo& m, const modelo::FilaPunto& vivo, const Theme& t) {
  // Once closed, the item shows the counts its result was drawn from.
  modelo::FilaPunto p = vivo;
  const modelo::FilaResultado* resultado = m.hay_acta ? resultado_de(m, p.clave) : nullptr;
  if (resultado) {
    p.a_favor = resultado->a_favor;
    p.en_contra = resultado->en_contra;
    p.abstenciones = resultado->abstenciones;
  }
  std::vector<V> filas;
  filas.push_back(fila_que_crece(
      30, 14, 10,
      lista(
          sin_cortar(texto(p.clave, 15, t.fg_muted)),
          que_envuelve(
              texto(p.titulo, 19, t.fg_text).role(kRoleHeading).aria_level(2).aria_label(p.titulo)),
          sin_cortar(texto(p.estado_dicho(), 15, p.se_vota ? t.fg_text : t.fg_muted)))));
  if (!p.propuesta.empty())
    filas.push_back(fila(26, 14, 0, lista(texto(p.propuesta, 14, t.fg_muted))));
  if (p.se_vota && p.tiene_propuesta) {
    filas.push_back(fila_cuenta(m, p, t));
    const uint64_t suma = uint64_t{p.a_favor} + p.en_contra + p.abstenciones;
    const float total = suma == 0 ? 1.0f : static_cast<float>(suma);
    filas.push_back(fila(
        8, 14, 0, lista(barra(static_cast<float>(p.a_favor) / total, t.accent, t.bg_row_hover))));
    if (p.sin_contar > 0)
      filas.push_back(fila(22, 14, 0,
                           lista(texto(fmt::format("{} sin contar ({})", p.sin_contar,
                                                   p.secreta ? "sobres sin abrir o mal abiertos"
                                                             : "no estaba, repitió o firma ajena"),
                                       13, t.fg_muted))));
    if (p.sobre_danado) {
      V aviso = danado(*p.sobre_danado, t, "sobre dañado:" + p.clave);
      aviso.style.padding.left = aviso.style.padding.right = Length::px(14);
      filas.push_back(std::move(aviso));
    }
    if (m.yo) {
      V fila_controles = fila(44, 14, 10, controles(m, p, t));
      // The opened envelope, told when it opens: the news of "abrir mi sobre".
      if (const std::string abierto = p.sobre_abierto_dicho(); !abierto.empty() && !m.hay_acta)
        fila_controles = std::move(fila_controles).aria_label(abierto).aria_live();
      filas.push_back(std::move(fila_controles));
    }
  }
  // The card as the reader hears it, the group its controls sit in: the item, where it
  // stands and, once voted, the tally and where it is heading; its proposal, a text inside
  // it, is read after its name. Its changes away from the focus are told. What the user did
  // is its description: the name is the item's, the same whoever is chosen.
  std::string nombre = fmt::format("{}: {}", p.titulo, p.estado_dicho());
  if (p.se_vota && p.tiene_propuesta) {
    // Open, where the vote is heading; closed, the result the minutes hold.
    if (resultado)
      nombre += resultado->aprobada ? " · APROBADA" : " · rechazada";
    else if (!m.hay_acta)
      nombre += fmt::format(" · {}", rumbo(p));
    if (p.sin_contar > 0) nombre += fmt::format(" · {} sin contar", p.sin_contar);
  }
  V card = resumen(
      tarjeta(caja({std::nullopt, 0.0f, 2.0f, false, FlexDirection::Column}, std::move(filas)),
              t.bg_panel_alt, 10),
      std::move(nombre), "punto:" + p.clave);
  // While the assembly is open a card tells its changes (a vote counted); once it is closed
  // what each item decided stays on its card, and the close is told in one line.
  if (!cerrada(m)) card = std::move(card).aria_live();
  if (p.se_vota && p.tiene_propuesta && m.yo && m.yo_presente() && p.ya_vote)
    card = std::move(card).aria_description(
        p.secreta && p.sobre_abierto ? "ya votaste · tu sobre está abierto" : "ya votaste");
  return card;
}

// ---- The minutes ----

// The counts of a result as a reader hears them: each with its word.
std::string cuenta_dicha(const modelo::FilaResultado& r) {
  return fmt::format("{} a favor · {} en contra · {}", r.a_favor, r.en_contra,
                     modelo::contado(r.abstenciones, "abstención", "abstenciones"));
}

// A result of the minutes, a stop of the Tab order that tells the item, its outcome and its
// counts.
V fila_resultado(const modelo::FilaResultado& r, const Theme& t) {
  const std::string_view desenlace = r.aprobada ? "APROBADA" : "rechazada";
  return resumen(
      tarjeta(fila_que_crece(52, 14, 10,
                             lista(sin_cortar(texto(r.punto, 15, t.fg_muted)),
                                   que_envuelve(texto(r.titulo, 17, t.fg_text)),
                                   sin_cortar(texto(fmt::format("{} · {} · {}", r.a_favor,
                                                                r.en_contra, r.abstenciones),
                                                    14, t.fg_muted)
                                                  .aria_label(cuenta_dicha(r))),
                                   sin_cortar(r.aprobada ? texto(desenlace, 17, t.accent)
                                                         : texto(desenlace, 17, t.fg_muted)))),
              t.bg_panel_alt, 8),
      fmt::format("{}: {} · {}", r.titulo, desenlace, cuenta_dicha(r)), "resultado:" + r.punto);
}

V fila_acciones_acta(const Modelo& m, const Theme& t) {
  std::vector<V> hijos = lista(espaciador());
  // Minutes in the book are signed no more: their file stays as it was entered.
  if (m.yo && !m.yo_firme_acta() && !m.acta_asentada)
    hijos.push_back(
        boton("firmar el acta", 160, t.accent, t.bg_app, msg::Firmar{*m.yo, modelo::visto_en(m)}));
  if (m.acta_asentada)
    hijos.push_back(texto("ya está en el libro", 15, t.fg_muted));
  else if (!m.acta_con_umbral)
    hijos.push_back(texto("sin el umbral, el libro no la acepta", 14, t.fg_muted));
  else if (m.yo && m.hay_libro && !m.libro_roto && !m.testigo_danado && !m.padron_danado)
    hijos.push_back(boton("asentar en el libro", 180, t.bg_panel_alt, t.fg_text,
                          msg::Asentar{*m.yo, modelo::visto_en(m)}));
  return fila(48, 14, 10, std::move(hijos));
}

// ---- The book ----

std::optional<uint64_t> acta_mostrada(const Modelo& m) {
  if (m.acta_elegida) return m.acta_elegida;
  if (m.actas.empty()) return std::nullopt;
  return m.actas.back().numero;
}

// The book's verdict, which the screen's status bar tells, on a card that is a stop of the Tab
// order named by it.
V tarjeta_veredicto(const Modelo& m, const Theme& t) {
  const bool verde = m.libro_verde;
  if (!verde && m.libro_roto) {
    // A red book in plain words first: where the chain breaks and why, the file and the way
    // on; the verdict's own form follows as the detail.
    const std::string detalle = fmt::format("detalle: {}", m.libro_rojo);
    std::string dicho =
        fmt::format("el libro verifica rojo: {} · {}", m.libro_roto->entero(), detalle);
    V explicacion =
        que_envuelve(columna(4, lista(a_la_izquierda(con_orden(*m.libro_roto, 15, t.fg_muted, t)),
                                      a_la_izquierda(texto(detalle, 13, t.fg_muted)))));
    return resumen(
        tarjeta(
            fila_que_crece(
                60, 14, 12,
                lista(sin_cortar(texto("ROJO", 26, t.fg_text).role(kRoleStatus).aria_label(dicho)),
                      std::move(explicacion))),
            t.bg_panel_alt, 10),
        dicho, "veredicto");
  }
  std::string dicho = verde ? std::string("el libro verifica verde")
                            : fmt::format("el libro verifica rojo: {}", m.libro_rojo);
  return resumen(
      tarjeta(fila(60, 14, 12,
                   lista(texto(verde ? "VERDE" : "ROJO", 26, verde ? t.accent : t.fg_text)
                             .aria_label(dicho),
                         verde ? texto("la cadena es íntegra y las delegaciones cierran", 15,
                                       t.fg_muted)
                               : texto(m.libro_rojo, 15, t.fg_muted))),
              t.bg_panel_alt, 10),
      dicho, "veredicto");
}

// The certificate of the shown act: its QR code with the caption, or why there is none.
void constancia(const Modelo& m, const modelo::FilaActa& acta, const Theme& t,
                std::vector<V>& out) {
  // In a red book an act before the break has no certificate when every head that covers it
  // covers the broken entry too: a proof cut from that part would not hold.
  if (!acta.token && !m.libro_verde) {
    out.push_back(
        texto("ninguna cabeza anclada cubre esta acta sin cubrir también la entrada que rompe la "
              "cadena: este libro no emite su constancia, y la que ya se entregó sigue valiendo",
              13, t.fg_muted));
    return;
  }
  if (!acta.token) {
    out.push_back(texto(
        "esta acta todavía no quedó cubierta por una cabeza anclada: hasta que se ancle, no hay "
        "contra qué probarla y no se puede emitir su constancia",
        13, t.fg_muted));
    return;
  }
  // The code of the token shown last: every frame of the book screen draws the same one,
  // and the view is asked for twice a frame.
  thread_local std::optional<std::pair<std::string, decltype(qr::matriz(base::ByteView{}))>> ultima;
  if (!ultima || ultima->first != *acta.token)
    ultima.emplace(*acta.token, qr::matriz(base::as_bytes(*acta.token)));
  const auto& matriz = ultima->second;
  if (!matriz) {
    out.push_back(
        texto("la constancia no entra en un código; se lleva como texto", 13, t.fg_muted));
    return;
  }
  // 200 pixels, or what a dense code needs to keep three pixels a module; named for what it
  // is, focusable, and described by how to take its token, which Ctrl+C copies: the token is
  // four hundred characters that no reader should say unasked.
  constexpr size_t kSilencio = 4;
  const float lado = dravel_widget_qr::qr_side(matriz->ancho, kSilencio, 200);
  const std::string nombre = fmt::format("constancia del acta nº {}", acta.numero);
  V codigo = dravel_widget_qr::qr_view_ext<Msg>(matriz->ancho, matriz->modulos, 200, kSilencio);
  codigo.style.size.width = Length::px(lado);
  codigo.focus_key = clave_de_constancia(acta.numero);
  codigo.semantics->label = std::make_shared<const std::string>(nombre + ", código QR");
  codigo.semantics->description = std::make_shared<const std::string>("Ctrl+C copia el token");
  codigo = std::move(codigo).copy_text(*acta.token);
  V leyenda = columna(
      6, lista(a_la_izquierda(texto(nombre, 15, t.fg_text)),
               a_la_izquierda(frase({{"Cualquiera puede comprobar esta acta con este código, sin "
                                      "cuenta y sin permiso de nadie: se lee con "},
                                     orden("ormelan verificar"),
                                     {"."}},
                                    13, t.fg_muted, t))));
  leyenda = que_envuelve(std::move(leyenda));
  V fila_codigo =
      caja({std::nullopt, 0.0f, 16.0f, false}, lista(std::move(codigo), std::move(leyenda)));
  out.push_back(std::move(fila_codigo));
}

}  // namespace

V boton(std::string etiqueta, float ancho, Color relleno, Color texto_color, Msg mensaje) {
  V v;
  v.style.size = {Length::px(ancho), Length::px(34)};
  v.style.flex_shrink = 0.0f;
  v.style.align_items = AlignItems::Center;
  v.style.justify_content = AlignContent::Center;
  v.radius = 8;
  v.fill = relleno;
  v.focus_key = clave_de_foco(mensaje);
  return std::move(v)
      .text(etiqueta, 15, texto_color)
      .role(kRoleButton)
      .aria_label(std::move(etiqueta))
      .on_click(std::move(mensaje));
}

V barra(float fraccion, Color relleno, Color pista) {
  // Written so that a NaN gives an empty fill.
  const float f = fraccion > 0.0f ? std::min(fraccion, 1.0f) : 0.0f;
  V lleno;
  lleno.style.size = {Length::percent(f), Length::percent(1.0f)};
  lleno.radius = 4;
  lleno.fill = relleno;
  V v;
  v.style.size = {Length::percent(1.0f), Length::px(8)};
  v.radius = 4;
  v.fill = pista;
  return std::move(v).children(lista(std::move(lleno)));
}

std::string glifo_del_rail(uint64_t id) {
  return std::string(id < kPantallas ? kGlifos[id] : kGlifos[2]);
}

Msg mostrar_del_rail(uint64_t id) {
  return msg::Mostrar{id < kPantallas ? static_cast<Vista>(id) : Vista::Asamblea};
}

V rail(const Modelo& modelo, const Theme& theme) {
  namespace dr = dravel_widget_dock_rail;
  std::vector<dr::DockRailItem> items;
  for (size_t i = 0; i < kPantallas; ++i)
    items.push_back({.label = std::string(modelo::titulo(static_cast<Vista>(i))),
                     .id = i,
                     .active = i == static_cast<size_t>(modelo.vista)});
  dr::DockRailFunctions<Msg> funciones{
      .glyph = glifo_del_rail,
      .click = mostrar_del_rail,
      .rail_drop = std::make_shared<const std::function<std::optional<Msg>(uint64_t)>>(
          [](uint64_t) { return std::optional<Msg>(); }),
  };
  // The screens' tabs, one list of them.
  return dr::dock_rail_view_side<Msg>(items, 52, false, dr::DockRailPalette::from_theme(theme), {},
                                      funciones)
      .role(kRoleTabList)
      .aria_label("pantallas");
}

V panel_ayllu(const Modelo& m, const Theme& t) {
  if (m.constitucion_danada) return danado(*m.constitucion_danada, t, "constitución dañada");
  if (!m.hay_ayllu) return sin_ayllu(t);
  std::vector<V> filas;
  // Each part of the summary keeps its line whole: a narrow window moves the later parts to
  // a line of their own.
  V resumen_ayllu = fila_que_crece(
      40, 14, 12,
      lista(
          sin_cortar(
              texto(fmt::format("umbral {} de {}", m.umbral, m.miembros.size()), 20, t.fg_text)),
          sin_cortar(texto(fmt::format("· enmendar exige {}", m.umbral_enmienda), 14, t.fg_muted)),
          espaciador(), sin_cortar(texto(fmt::format("sello {}", m.sello_corto), 13, t.fg_muted)),
          sin_cortar(m.constitucion_firmada ? texto("firmada por todos", 14, t.fg_muted)
                                            : texto("FALTA UNA FIRMA", 14, t.accent))));
  resumen_ayllu.style.flex_wrap = dravel_flex::FlexWrap::Wrap;
  resumen_ayllu.style.padding.top = resumen_ayllu.style.padding.bottom = Length::px(0);
  resumen_ayllu.style.gap.height = Length::px(4);
  filas.push_back(std::move(resumen_ayllu));
  if (m.padron_danado) filas.push_back(danado(*m.padron_danado, t, "padrón dañado"));
  for (const auto& miembro : m.miembros) filas.push_back(fila_miembro(miembro, t));
  return columna(8, std::move(filas));
}

V panel_convocatoria(const Modelo& m, const Theme& t) {
  if (!m.hay_asamblea) {
    if (const modelo::Aviso* aviso = sin_asamblea(m)) return danado(*aviso, t, "asamblea dañada");
    if (!m.hay_ayllu) return sin_ayllu(t);
    return enfocable(frase({{"no hay asamblea convocada. Se convoca desde una terminal:\n"},
                            orden("ormelan convocar --como <alias> --inicia +10d --quorum N "
                                  "--punto \"1:título\" --propuesta \"1:texto\"")},
                           15, t.fg_muted, t),
                     "sin asamblea");
  }
  std::vector<V> filas;
  // When the assembly meets is the call's state, which the status bar tells; read here with
  // its words.
  filas.push_back(fila(
      34, 14, 10,
      lista(callado(texto("se reúne", 14, t.fg_muted)),
            texto(m.comienzo, 18, t.fg_text).aria_label(fmt::format("se reúne {}", m.comienzo)),
            espaciador(), texto("convoca", 14, t.fg_muted), texto(m.convocante, 18, t.fg_text))));
  filas.push_back(
      fila(34, 14, 10,
           lista(texto("lugar", 14, t.fg_muted), texto(m.lugar, 18, t.fg_text), espaciador(),
                 texto("antelación", 14, t.fg_muted), texto(m.antelacion, 18, t.fg_text))));
  filas.push_back(
      texto("Orden del día — lo que no está acá no se puede decidir hoy", 14, t.fg_muted));
  for (const auto& punto : m.puntos) filas.push_back(fila_punto_convocado(punto, t));
  return columna(8, std::move(filas));
}

namespace {

// What the close decided and where its minutes stand, in one line: how many of the items voted
// passed, then the signatures the minutes still wait for, signed and waiting to be entered,
// or in the book.
std::string donde_esta_el_acta(const Modelo& m) {
  std::string linea = "asamblea cerrada: ";
  if (!m.resultados.empty()) {
    const auto aprobados = std::count_if(m.resultados.begin(), m.resultados.end(),
                                         [](const modelo::FilaResultado& r) { return r.aprobada; });
    linea += fmt::format("{} de {} {}; ", aprobados, m.resultados.size(),
                         m.resultados.size() == 1 ? "punto aprobado" : "puntos aprobados");
  }
  if (m.acta_asentada) return linea + "el acta está en el libro";
  if (!m.acta_con_umbral) {
    const uint64_t faltan = m.umbral > m.firmantes ? m.umbral - m.firmantes : 0;
    if (faltan == 0) return linea + "el acta espera sus firmas";
    return linea + fmt::format("el acta espera {}{}", modelo::contado(faltan, "firma", "firmas"),
                               m.firmantes > 0 ? " más" : "");
  }
  if (m.libro_por_verificar) return linea + "el acta está firmada; el libro se está verificando";
  if (!m.hay_libro) return linea + "el acta está firmada; no hay libro donde asentarla";
  return linea + "el acta está firmada y falta asentarla en el libro";
}

}  // namespace

V panel_sala(const Modelo& m, const Theme& t) {
  if (!m.hay_asamblea) return panel_convocatoria(m, t);
  std::vector<V> hijos;
  hijos.push_back(tarjeta_quorum(m, t));
  for (const auto& punto : m.puntos) hijos.push_back(tarjeta_punto(m, punto, t));
  // In place of the closing button, which would be refused: the minutes are there, or the
  // roll the minutes are made with cannot be read.
  if (m.acta_danada || (!m.hay_acta && m.padron_danado)) {
    hijos.push_back(m.acta_danada ? danado(*m.acta_danada, t, "acta dañada")
                                  : danado(*m.padron_danado, t, "padrón dañado"));
    return columna(10, std::move(hijos));
  }
  std::vector<V> cierre = lista(espaciador());
  if (m.hay_acta)
    // Where the closing button stood, what closing did and where its minutes are: the focus
    // lands here. The status bar says the same, and is what tells it away from the focus.
    cierre.push_back(enfocable(texto(donde_esta_el_acta(m), 14, t.fg_muted), "cerrada"));
  else if (quorum_alcanzado(m))
    cierre.push_back(
        boton("cerrar la asamblea", 180, t.accent, t.bg_app, msg::Cerrar{modelo::visto_en(m)}));
  else
    cierre.push_back(texto("sin quórum no se puede cerrar", 14, t.fg_muted));
  hijos.push_back(fila(48, 14, 10, std::move(cierre)));
  return columna(10, std::move(hijos));
}

V panel_acta(const Modelo& m, const Theme& t) {
  if (!m.hay_acta && !m.hay_asamblea)
    if (const modelo::Aviso* aviso = sin_asamblea(m)) return danado(*aviso, t, "asamblea dañada");
  if (m.acta_danada) return danado(*m.acta_danada, t, "acta dañada");
  if (!m.hay_acta && !m.hay_ayllu) return sin_ayllu(t);
  if (!m.hay_acta && !m.hay_asamblea)
    return enfocable(texto("no hay asamblea convocada, así que no hay acta.", 16, t.fg_muted),
                     "sin acta");
  if (!m.hay_acta)
    return enfocable(
        texto("la asamblea no se ha cerrado todavía: el acta sale del escrutinio.", 16, t.fg_muted),
        "sin acta");
  std::vector<V> hijos;
  for (const auto& r : m.resultados) hijos.push_back(fila_resultado(r, t));
  // The signatures, their bar, who signed and what may be done, as one focusable part: the
  // focus lands on it after a signature or the entry into the book.
  std::vector<V> firmas;
  const std::string cuenta =
      fmt::format("firmaron {} · el umbral del ayllu es {}", m.firmantes, m.umbral);
  std::string nombre = cuenta;
  // Who signed, as the row of marks shows it.
  std::vector<std::string_view> firmaron;
  for (const auto& miembro : m.miembros)
    if (miembro.firmo) firmaron.push_back(miembro.alias);
  if (firmaron.size() == 1) nombre += fmt::format(" · firmó {}", firmaron[0]);
  if (firmaron.size() > 1) nombre += fmt::format(" · firmaron {}", fmt::join(firmaron, ", "));
  if (m.acta_asentada) nombre += " · ya está en el libro";
  firmas.push_back(texto(cuenta, 16, m.acta_con_umbral ? t.fg_text : t.accent));
  const float fraccion =
      m.umbral == 0 ? 0.0f : static_cast<float>(m.firmantes) / static_cast<float>(m.umbral);
  firmas.push_back(fila(8, 14, 0, lista(barra(fraccion, t.accent, t.bg_row_hover))));
  // Who signed, a list a reader reads a name at a time with whether it signed: the marks
  // alone leave unclear which name each belongs to.
  std::vector<V> firmantes;
  firmantes.reserve(m.miembros.size());
  for (const auto& miembro : m.miembros)
    firmantes.push_back((miembro.firmo ? texto("✓ " + miembro.alias, 15, t.fg_text)
                                       : texto("· " + miembro.alias, 15, t.fg_muted))
                            .role(kRoleListItem)
                            .aria_label(fmt::format("{}, {}", miembro.alias,
                                                    miembro.firmo ? "firmó" : "no firmó")));
  firmas.push_back(
      fila(30, 14, 14, std::move(firmantes)).role(kRoleList).aria_label("quién firmó el acta"));
  firmas.push_back(fila_acciones_acta(m, t));
  // Minutes to enter into a book that cannot take them: what stands in the way.
  if (m.yo && m.acta_con_umbral && !m.acta_asentada) {
    // An act entered into a red book would lie past its break and never verify, and the
    // head anchored over it would stand against the book mended from a copy.
    for (const auto* aviso : {&m.libro_danado, &m.libro_roto, &m.testigo_danado, &m.padron_danado})
      if (*aviso) {
        firmas.push_back(danado(**aviso, t, "sin asentar"));
        break;
      }
  }
  hijos.push_back(resumen(columna(8, std::move(firmas)), std::move(nombre), "firmas").aria_live());
  return columna(8, std::move(hijos));
}

namespace {

// The acts row: buttons at least 150 wide, 8 apart, inside a padding of 14 on either side,
// with room above them for the focus ring and below them for the row's scroll bar.
constexpr float kAnchoActaMinimo = 150.0f;
constexpr float kHuecoActas = 8.0f;
constexpr float kRellenoActas = 14.0f;
constexpr float kAltoActa = 34.0f;
constexpr float kArribaActas = 3.0f;
constexpr float kGruesoBarra = 6.0f;
constexpr float kAltoFilaActas = kArribaActas + kAltoActa + 3.0f + kGruesoBarra + 2.0f;
// What a label keeps clear of its button's edge on either side.
constexpr float kRellenoEtiqueta = 12.0f;
constexpr float kTamanoEtiqueta = 15.0f;

// The buttons' width and step along the row.
struct Medida {
  float ancho = kAnchoActaMinimo;
  float paso() const { return ancho + kHuecoActas; }
  float total(size_t n) const {
    return n == 0 ? 2 * kRellenoActas
                  : 2 * kRellenoActas + static_cast<float>(n) * paso() - kHuecoActas;
  }
};

std::string etiqueta_de_acta(const modelo::FilaActa& acta) {
  return fmt::format("nº {} · {}", acta.numero, acta.tipo);
}

// The labels the first layout pass measures for the row: for each kind of act, its label
// with the largest number's count of digits, all of one digit, for each digit. The widest of
// them is as wide as any label of the book.
std::vector<V> muestras_de_etiquetas(const Modelo& m) {
  // The kinds and the largest number of the book last looked at: the view is asked for twice
  // a frame, and a book changes only by appending acts, so that a list as long as the last
  // one, from the same first act to the same last one, holds the same acts.
  struct Libro {
    size_t actas = 0;
    uint64_t primera = 0, ultima = 0, mayor = 0;
    std::vector<std::string> tipos;
  };
  thread_local Libro visto;
  if (m.actas.empty()) return {};
  if (visto.actas != m.actas.size() || visto.primera != m.actas.front().numero ||
      visto.ultima != m.actas.back().numero) {
    visto = {m.actas.size(), m.actas.front().numero, m.actas.back().numero, 0, {}};
    for (const modelo::FilaActa& acta : m.actas) {
      visto.mayor = std::max(visto.mayor, acta.numero);
      if (std::find(visto.tipos.begin(), visto.tipos.end(), acta.tipo) == visto.tipos.end())
        visto.tipos.push_back(acta.tipo);
    }
  }
  const size_t cifras = fmt::formatted_size("{}", visto.mayor);
  std::vector<V> muestras;
  muestras.reserve(visto.tipos.size() * 10);
  for (std::string_view tipo : visto.tipos)
    for (char d = '0'; d <= '9'; ++d) {
      V muestra = sin_cortar(
          texto(fmt::format("nº {} · {}", std::string(cifras, d), tipo), kTamanoEtiqueta, {}));
      muestra.style.position = dravel_flex::Position::Absolute;
      muestras.push_back(std::move(muestra));
    }
  return muestras;
}

// The buttons' width from the labels' widths the first pass measured: the widest with its
// padding, never below the least width.
Medida medida_de(const dravel_compositor::Constraints& c) {
  float etiqueta = 0.0f;
  for (const auto& [w, h] : c.children) etiqueta = std::max(etiqueta, w);
  return {std::max(kAnchoActaMinimo, std::ceil(etiqueta + 2 * kRellenoEtiqueta))};
}

// How far the row of `m` stands scrolled when `ancho` of it is visible: where it was
// scrolled, moved the least that brings the shown act's button into sight when the row
// follows it, within the row's range.
double desplazamiento_de(const Modelo& m, const Medida& medida, float ancho,
                         std::optional<size_t> mostrada) {
  const double maximo = std::max(0.0, static_cast<double>(medida.total(m.actas.size()) - ancho));
  double x = std::clamp(m.desplazamiento_actas, 0.0, maximo);
  if (m.traer_acta_mostrada && mostrada) {
    const double inicio = static_cast<double>(*mostrada) * medida.paso();
    const double fin = inicio + medida.ancho + 2 * kRellenoActas;
    if (fin - x > ancho) x = fin - ancho;
    if (inicio < x) x = inicio;
  }
  return std::clamp(x, 0.0, maximo);
}

// The row's track: as wide as every button would make it, moved by the scroll, holding only
// the buttons of `indices` at their places, and the scroll bar's thumb where the visible
// part lies. It takes the wheel's travel sideways, the plain wheel's included, and passes the
// rest on.
V pista_de_actas(const Modelo& m, const Theme& t, std::optional<uint64_t> mostrada,
                 const Medida& medida, double x, double maximo, float ancho,
                 const std::vector<size_t>& indices) {
  V pista;
  pista.style.position = dravel_flex::Position::Absolute;
  pista.style.inset.left = Length::px(static_cast<float>(-x));
  pista.style.inset.top = Length::px(0.0f);
  pista.style.size = {Length::px(medida.total(m.actas.size())), Length::px(kAltoFilaActas)};
  pista.ViewNode::children.reserve(indices.size() + 1);
  for (size_t i : indices) {
    const modelo::FilaActa& acta = m.actas[i];
    const bool elegida = mostrada == acta.numero;
    // As wide as the widest label and its padding: each label on one line.
    V b = boton(etiqueta_de_acta(acta), medida.ancho, elegida ? t.bg_panel_alt : t.bg_button,
                elegida ? t.accent : t.fg_text, msg::ElegirActa{acta.numero});
    b.style.position = dravel_flex::Position::Absolute;
    b.style.inset.left = Length::px(kRellenoActas + static_cast<float>(i) * medida.paso());
    b.style.inset.top = Length::px(kArribaActas);
    pista.ViewNode::children.push_back(std::move(b));
  }
  // The thumb, as the scroll areas draw theirs: as long as the visible part is of the whole.
  constexpr float kMargen = 2.0f;
  constexpr float kMinimo = 24.0f;
  const float recorrido = ancho - 2 * kMargen;
  if (maximo > 0.5 && recorrido > kMinimo) {
    const float total = medida.total(m.actas.size());
    const float largo = std::clamp(recorrido * ancho / total, kMinimo, recorrido);
    V pulgar;
    pulgar.style.position = dravel_flex::Position::Absolute;
    pulgar.style.inset.left = Length::px(
        static_cast<float>(x + kMargen + (recorrido - largo) * static_cast<float>(x / maximo)));
    pulgar.style.inset.top = Length::px(kAltoFilaActas - kMargen - kGruesoBarra);
    pulgar.style.size = {Length::px(largo), Length::px(kGruesoBarra)};
    pulgar.radius = kGruesoBarra / 2;
    pulgar.fill = que_contraste(t.fg_muted, t.bg_app, kControlMinimo, t);
    pista.ViewNode::children.push_back(std::move(pulgar));
  }
  pista.raro().on_scroll_rest =
      std::make_shared<const dravel_compositor::ScrollRestHandler::element_type>(
          [x, maximo](float dx, float dy) {
            constexpr double kLinea = dravel_compositor::hit::kPixelsPerLine;
            const double nuevo = std::clamp(x + dx * kLinea, 0.0, maximo);
            dravel_compositor::ScrollRest rest;
            rest.rest_dx = dx - static_cast<float>((nuevo - x) / kLinea);
            rest.rest_dy = dy;
            if (nuevo != x)
              rest.message = dravel_compositor::Message(Msg(msg::DesplazarActas{nuevo}));
            return rest;
          });
  return std::move(pista).scroll_sideways();
}

}  // namespace

V actas_del_libro(const Modelo& m, const Theme& t) {
  // A book may list thousands of acts: the row scrolls sideways and builds, once its width
  // is known, only the buttons inside its visible part and more than a page past either edge,
  // the first and the last, and the shown one, where the keys of the row may take the focus.
  // The first layout pass measures the labels the buttons' width is taken from.
  V fila = V().children(muestras_de_etiquetas(m));
  fila.style.size = {Length::percent(1.0f), Length::px(kAltoFilaActas)};
  fila.style.flex_shrink = 0.0f;
  fila.clip = true;
  const std::optional<uint64_t> mostrada = acta_mostrada(m);
  // Tab enters the row at the shown act.
  fila = std::move(fila).focus_row(
      mostrada ? std::optional(clave_de_foco(msg::ElegirActa{*mostrada})) : std::nullopt);
  // The builder runs within the frame whose view holds it, while the model lives; the
  // theme it is given may be a temporary of the view's caller, so it keeps a copy.
  return std::move(fila).layout_builder([m = &m, t = t,
                                         mostrada](dravel_compositor::Constraints c) {
    std::optional<size_t> indice;
    for (size_t i = m->actas.size(); i-- > 0;)
      if (m->actas[i].numero == mostrada) {
        indice = i;
        break;
      }
    const Medida medida = medida_de(c);
    const size_t n = m->actas.size();
    const double x = desplazamiento_de(*m, medida, c.width, indice);
    const double maximo = std::max(0.0, static_cast<double>(medida.total(n) - c.width));
    const double paso = medida.paso();
    const auto primera = static_cast<size_t>(std::max(0.0, (x - kRellenoActas) / paso));
    const auto ultima = static_cast<size_t>(std::max(0.0, (x + c.width) / paso)) + 1;
    // A page, as the row's page keys count it: the buttons whole in sight.
    const auto pagina = static_cast<size_t>(std::max(1.0, std::floor(c.width / paso)));
    const size_t margen = pagina + 2;
    std::vector<size_t> indices;
    for (size_t i = primera > margen ? primera - margen : 0; i < std::min(n, ultima + margen); ++i)
      indices.push_back(i);
    for (const std::optional<size_t> extremo :
         {std::optional<size_t>(0), std::optional<size_t>(n - 1), indice})
      if (n > 0 && extremo &&
          (indices.empty() || *extremo < indices.front() || *extremo > indices.back()))
        indices.push_back(*extremo);
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    V pista = pista_de_actas(*m, t, mostrada, medida, x, maximo, c.width, indices);
    // Built after the view's contrast pass, the buttons take theirs here; the row lies on
    // the window's background.
    ajustar_contraste(pista, t.bg_app, t);
    return pista;
  });
}

V panel_libro(const Modelo& m, const Theme& t) {
  if (m.libro_por_verificar) {
    return enfocable(texto(kVerificando, 15, t.fg_muted), "verificando el libro");
  }
  if (m.constitucion_danada) return danado(*m.constitucion_danada, t, "constitución dañada");
  if (m.libro_danado) return danado(*m.libro_danado, t, "libro dañado");
  if (!m.hay_libro && !m.hay_ayllu) return sin_ayllu(t);
  if (!m.hay_libro)
    return enfocable(frase({{"no hay libro abierto. Se abre una vez, con la gestión del ayllu:\n"},
                            orden("ormelan libro abrir --operador <alias> --firman <a,b>")},
                           15, t.fg_muted, t),
                     "sin libro");
  std::vector<V> hijos;
  hijos.push_back(tarjeta_veredicto(m, t));
  // The figures, and beside them what stands behind the head they count, wrapped in the room
  // they leave: on one row, so that the shown act's code fits under the acts row in the
  // window's first size. A red book's chain is not whole: without witnesses, only the want
  // of them is told.
  V testigos = que_envuelve(texto(
      m.hay_testigos  ? "anclado a un testigo local. Un despliegue serio publica la cabeza a "
                        "testigos independientes — sin eso, la única defensa contra quien "
                        "controla el nodo es la costumbre."
      : m.libro_verde ? "SIN testigos: la cadena es íntegra, pero nadie de afuera la respalda."
                      : "SIN testigos: nadie de afuera respalda la cadena.",
      14, t.fg_muted));
  testigos.style.margin.left = Length::px(14);
  // Each figure read with its word, as one text: a reader's review does not part a figure
  // from its word when their sizes differ.
  V cifras =
      caja({std::nullopt, 14, 10, true},
           lista(callado(sin_cortar(texto("altura", 14, t.fg_muted))),
                 sin_cortar(texto(numero(m.altura), 18, t.fg_text)
                                .aria_label(fmt::format("altura {}", m.altura))),
                 callado(sin_cortar(texto("actas asentadas", 14, t.fg_muted))),
                 sin_cortar(texto(numero(m.actas_asentadas), 18, t.fg_text)
                                .aria_label(fmt::format("actas asentadas {}", m.actas_asentadas))),
                 std::move(testigos)));
  cifras.style.min_size.height = Length::px(34);
  hijos.push_back(std::move(cifras));
  // A damaged witness is news, not the screen's state: the book's verdict is its one status.
  if (m.testigo_danado) hijos.push_back(danado(*m.testigo_danado, t, "testigo dañado"));
  if (m.actas.empty()) {
    // A red book may hold acts past its break, which did not verify.
    hijos.push_back(
        texto(m.libro_verde ? "todavía no hay actas asentadas. Se asientan al cerrar una asamblea."
                            : "ninguna acta verifica antes de la entrada que rompe la cadena.",
              14, t.fg_muted));
    return columna(10, std::move(hijos));
  }
  hijos.push_back(texto("LAS ACTAS Y SU CONSTANCIA", 12, t.fg_muted));
  hijos.push_back(actas_del_libro(m, t));
  const std::optional<uint64_t> mostrada = acta_mostrada(m);
  const auto acta = std::find_if(m.actas.begin(), m.actas.end(),
                                 [&](const modelo::FilaActa& a) { return a.numero == mostrada; });
  if (acta != m.actas.end()) constancia(m, *acta, t, hijos);
  return columna(10, std::move(hijos));
}

namespace {

std::string estado_de_convocatoria(const Modelo& m) {
  if (m.hay_asamblea) return fmt::format("se reúne {}", m.comienzo);
  if (const modelo::Aviso* aviso = sin_asamblea(m)) return aviso->texto;
  if (!m.hay_ayllu) return std::string(kSinAyllu);
  return "no hay asamblea convocada";
}

std::string estado_de_sala(const Modelo& m) {
  if (!m.hay_asamblea) return estado_de_convocatoria(m);
  if (m.hay_acta) return donde_esta_el_acta(m);
  if (m.acta_danada) return m.acta_danada->texto;
  return fmt::format("{} — {} de {} presentes · quórum {}",
                     quorum_alcanzado(m) ? "HAY QUÓRUM" : "SIN QUÓRUM", m.presentes,
                     m.miembros.size(), m.quorum);
}

std::string estado_de_acta(const Modelo& m) {
  if (!m.hay_acta && !m.hay_asamblea)
    if (const modelo::Aviso* aviso = sin_asamblea(m)) return aviso->texto;
  if (m.acta_danada) return m.acta_danada->texto;
  if (!m.hay_acta && !m.hay_ayllu) return std::string(kSinAyllu);
  if (!m.hay_acta && !m.hay_asamblea) return "no hay asamblea convocada, así que no hay acta";
  if (!m.hay_acta) return "la asamblea no se ha cerrado todavía: el acta sale del escrutinio";
  return fmt::format("firmaron {} · el umbral del ayllu es {}", m.firmantes, m.umbral);
}

std::string estado_de_libro(const Modelo& m) {
  if (m.libro_por_verificar) return std::string(kVerificando);
  if (m.constitucion_danada) return m.constitucion_danada->texto;
  if (m.libro_danado) return m.libro_danado->texto;
  if (!m.hay_libro && !m.hay_ayllu) return std::string(kSinAyllu);
  if (!m.hay_libro) return "no hay libro abierto";
  return m.libro_verde ? std::string("el libro verifica verde")
                       : fmt::format("el libro verifica rojo: {}", m.libro_rojo);
}

}  // namespace

std::string estado_de_pantalla(const Modelo& m) {
  if (m.abriendo) return m.aviso;
  switch (m.vista) {
    case Vista::Ayllu:
      if (m.constitucion_danada) return m.constitucion_danada->texto;
      if (!m.hay_ayllu) return std::string(kSinAyllu);
      return m.constitucion_firmada ? "firmada por todos" : "FALTA UNA FIRMA";
    case Vista::Convocatoria:
      return estado_de_convocatoria(m);
    case Vista::Acta:
      return estado_de_acta(m);
    case Vista::Libro:
      return estado_de_libro(m);
    case Vista::Asamblea:
    default:
      return estado_de_sala(m);
  }
}

V ver(const Modelo& m, const Theme& t) {
  using Panel = V (*)(const Modelo&, const Theme&);
  constexpr Panel kPaneles[] = {panel_ayllu, panel_convocatoria, panel_sala, panel_acta,
                                panel_libro};
  const auto pantalla = static_cast<size_t>(m.vista);
  // Until the first load arrives nothing is known of the folder: no panel says anything, and
  // the notice says that the community is opening.
  V panel = m.abriendo                       ? V()
            : pantalla < std::size(kPaneles) ? kPaneles[pantalla](m, t)
                                             : panel_sala(m, t);
  const std::string_view titulo = modelo::titulo(m.vista);
  // The scroll areas' position indicators lie on the window's background.
  const Color indicador = que_contraste(t.fg_muted, t.bg_app, kControlMinimo, t);
  // Each screen's panel is a part of its own: nothing in it is taken, by a screen reader, for
  // what stood at the same place on another screen.
  const std::string clave_panel = fmt::format("panel:{}", titulo);
  panel = std::move(panel).geometry_key(
      XXH3_64bits_withSeed(clave_panel.data(), clave_panel.size(), 0x6f726d656c616e70));
  // The heading takes the focus when the screen changes, so that the reader tells it; its key
  // is the screen's own. It never yields its room, so it keeps its line: the members' buttons
  // scroll beside it.
  V encabezado =
      enfocable(texto(titulo, 26, t.fg_text).role(kRoleHeading).aria_level(1).aria_label(titulo),
                fmt::format("pantalla:{}", titulo));
  encabezado.style.flex_shrink = 0.0f;
  // Its ring stays clear of the members' buttons beside it.
  encabezado.style.margin.right = Length::px(0);
  std::vector<V> cabecera = lista(std::move(encabezado), espaciador());
  std::vector<V> miembros;
  for (const std::string& alias : m.alias_locales) {
    const bool soy = m.yo == alias;
    // Pressed for the member chosen, so that a screen reader tells it as the colour does, and
    // named so: a reader that tells only the new state of the button pressed tells its new
    // name too.
    V b = boton(alias, 96, soy ? t.accent : t.bg_panel_alt, soy ? t.bg_app : t.fg_text,
                msg::ElegirYo{alias})
              .aria_pressed(soy);
    if (soy) b = std::move(b).aria_label(fmt::format("{}, eres tú", alias));
    // An alias is the community's own word, of any length: its button grows to hold it on one
    // line, with room at either side.
    b.style.size.width = Length::automatic();
    b.style.min_size.width = Length::px(96);
    b.style.padding.left = b.style.padding.right = Length::px(12);
    miembros.push_back(std::move(b));
  }
  if (!miembros.empty()) {
    // The member buttons, grouped under what they choose, in a row that scrolls.
    V grupo = caja({std::nullopt, 0.0f, 8.0f, true}, std::move(miembros))
                  .role(kRoleGroup)
                  .aria_label("quién eres");
    grupo.style.size = {Length::automatic(), Length::px(34)};
    grupo.style.flex_shrink = 0.0f;
    V area;
    area.style.flex_shrink = 1.0f;
    area.style.min_size.width = Length::px(0);
    area.style.size.height = Length::px(kAltoMiembros);
    area.style.padding.top = Length::px(2);
    area.style.padding.left = area.style.padding.right = Length::px(4);
    area.style.align_items = AlignItems::Start;
    // The member chosen stays in view: the row comes back to them when the window's width
    // changes, when another is chosen and when the focus leaves the row.
    const std::optional<uint64_t> elegido =
        m.yo ? std::optional(clave_de_foco(msg::ElegirYo{*m.yo})) : std::nullopt;
    cabecera.push_back(std::move(area)
                           .children(lista(std::move(grupo)))
                           .scroll_area(kAreaMiembros, indicador, true, elegido));
  }
  V fila_cabecera = fila(56, 16, 8, std::move(cabecera));
  fila_cabecera.style.padding.top = fila_cabecera.style.padding.bottom = Length::px(4);
  fila_cabecera.style.padding.right = Length::px(16 + kCanalIndicador);
  fila_cabecera.style.flex_shrink = 0.0f;

  std::vector<V> contenido = lista(std::move(fila_cabecera));
  if (!m.aviso.empty()) {
    // While the folder opens, that it opens is the screen's state, which the status bar tells.
    V aviso = enfocable(m.abriendo ? texto(m.aviso, 15, t.accent)
                        : m.aviso_orden.empty()
                            ? aviso_de(m.aviso, 15, t.accent, t)
                            : con_orden({m.aviso, m.aviso_orden}, 15, t.accent, t).role(kRoleAlert),
                        "aviso");
    // An action refused, whose control the screen no longer shows (it acted on what the
    // folder no longer holds): the focus that was on the control lands on the line that says
    // why nothing was done, at the head of what the screen now shows.
    if (m.aviso_de_accion && m.foco_de_accion && !tiene_clave(panel, *m.foco_de_accion))
      aviso.focus_key = *m.foco_de_accion;
    aviso.style.margin.right = Length::px(aviso.style.margin.right.value + kCanalIndicador);
    aviso.style.flex_shrink = 0.0f;
    contenido.push_back(std::move(aviso));
  }
  // A member's seed that cannot be used leaves the member out of "quién eres": every screen
  // says so, so that nobody acts as another member without knowing why.
  for (size_t i = 0; i < m.semillas_danadas.size(); ++i) {
    V aviso = danado(m.semillas_danadas[i], t, fmt::format("semilla dañada {}", i));
    aviso.style.margin.right = Length::px(aviso.style.margin.right.value + kCanalIndicador);
    aviso.style.flex_shrink = 0.0f;
    contenido.push_back(std::move(aviso));
  }
  // The panel scrolls, each screen's on its own, in the room the header and the notice
  // leave; its indicator runs in a channel of its own on the right.
  panel.style.flex_shrink = 0.0f;
  V visor;
  visor.style.flex_direction = FlexDirection::Column;
  visor.style.size.width = Length::percent(1.0f);
  visor.style.flex_grow = 1.0f;
  visor.style.flex_shrink = 1.0f;
  visor.style.flex_basis = Length::px(0);
  visor.style.min_size.height = Length::px(0);
  visor.style.padding.right = Length::px(kCanalIndicador);
  // The book screen opens on the shown act's code, whole, however short the window: what it
  // is there for is to be read from the screen. The verdict above it is a scroll away.
  std::optional<uint64_t> a_la_vista;
  if (m.vista == Vista::Libro)
    if (const std::optional<uint64_t> acta = acta_mostrada(m))
      a_la_vista = clave_de_constancia(*acta);
  contenido.push_back(std::move(visor)
                          .children(lista(std::move(panel)))
                          .scroll_area(kAreaPanel + pantalla, indicador, false, a_la_vista));
  // The screen's state, in its one status bar at the window's foot, outside what scrolls: in
  // view at every size and wherever the panel stands, as a desktop window's status bar is.
  // The same node on every screen, so that a reader knows it by its place.
  V barra_de_estado = estado(estado_de_pantalla(m), 14, t.fg_muted);
  barra_de_estado.ViewNode::text->align = dravel_compositor::kAlignStart;
  V pie = caja({std::nullopt, 0.0f, 0.0f, true}, lista(que_envuelve(std::move(barra_de_estado))));
  // It keeps the panel's room: it sits close under the panel and in the column's bottom
  // padding, so that what fitted above the foot (the book's code) still does.
  pie.style.margin.top = Length::px(-6);
  pie.style.margin.bottom = Length::px(-10);
  pie.style.flex_shrink = 0.0f;
  pie.style.padding.right = Length::px(kCanalIndicador);
  pie = std::move(pie).geometry_key(kAreaPanel + kPantallas);
  contenido.push_back(std::move(pie));
  V columna_contenido;
  columna_contenido.style.flex_direction = FlexDirection::Column;
  columna_contenido.style.size = {Length::percent(1.0f), Length::percent(1.0f)};
  columna_contenido.style.padding = {Length::px(66), Length::px(16 - kCanalIndicador),
                                     Length::px(10), Length::px(14)};
  columna_contenido.style.gap = {Length::px(10), Length::px(10)};
  columna_contenido = std::move(columna_contenido).children(std::move(contenido));

  V envoltura;
  envoltura.style.position = dravel_flex::Position::Absolute;
  envoltura.style.inset.left = Length::px(8);
  envoltura.style.inset.top = Length::px(70);
  envoltura = std::move(envoltura).children(lista(rail(m, t)));

  V raiz;
  raiz.style.size = {Length::percent(1.0f), Length::percent(1.0f)};
  raiz.fill = t.bg_app;
  raiz = std::move(raiz).children(lista(std::move(columna_contenido), std::move(envoltura)));
  ajustar_contraste(raiz, t.bg_app, t);
  return raiz;
}

}  // namespace ormelan_app::vista
