// The window's frame, which every screen shares: the header, the notices, the panel of the
// screen shown, the status bar and the rail.
#include "ormelan_app/vista.h"

#include <fmt/format.h>
#include <xxhash.h>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "contraste.h"
#include "ormelan_app/vocabulario.h"
#include "pantallas.h"

namespace ormelan_app::vista {

namespace {

using dravel_compositor::kRoleAlert;
using dravel_compositor::kRoleGroup;
using dravel_compositor::kRoleHeading;
using dravel_flex::AlignItems;
using dravel_flex::FlexDirection;
using dravel_flex::Length;

// The scroll areas' keys: the members' row of the header, and one panel per screen.
constexpr uint64_t kAreaMiembros = 0x6f72'6d65'6c61'6e00ull;
constexpr uint64_t kAreaPanel = kAreaMiembros + 1;
// The width of the channel on the right of the panel where its position indicator runs,
// and the height of the members' row, with room under the buttons for its own.
constexpr float kCanalIndicador = 10.0f;
constexpr float kAltoMiembros = 46.0f;

// The panel of the screen shown. Until the first load arrives nothing is known of the folder:
// no panel says anything, and the notice says that the community is opening.
V panel_mostrado(const Modelo& m, const Theme& t) {
  using Panel = V (*)(const Modelo&, const Theme&);
  constexpr Panel kPaneles[] = {panel_ayllu, panel_convocatoria, panel_sala, panel_acta,
                                panel_libro};
  const auto pantalla = static_cast<size_t>(m.ventana.vista);
  V panel = m.abriendo()                     ? V()
            : pantalla < std::size(kPaneles) ? kPaneles[pantalla](m, t)
                                             : panel_sala(m, t);
  // Each screen's panel is a part of its own: nothing in it is taken, by a screen reader, for
  // what stood at the same place on another screen.
  const std::string clave_panel = fmt::format("panel:{}", modelo::titulo(m.ventana.vista));
  return std::move(panel).geometry_key(
      XXH3_64bits_withSeed(clave_panel.data(), clave_panel.size(), 0x6f726d656c616e70));
}

// The members the window cannot act as, for want of a key here, as the header names them
// after those it can: "sin llave en este equipo: ceci", empty when every member has one.
std::string sin_llave_aqui(const Modelo& m) {
  std::vector<std::string> sin_llave;
  for (const modelo::FilaMiembro& miembro : m.miembros())
    if (!miembro.llave_aqui) sin_llave.push_back(miembro.alias);
  if (sin_llave.empty()) return "";
  return "sin llave en este equipo: " + modelo::enumeracion(sin_llave);
}

// The member buttons, grouped under what they choose, and after them the members without a key
// here, in a row that scrolls; none when the community names nobody and the device holds no
// member's key.
std::optional<V> miembros_locales(const Modelo& m, const Theme& t, Color indicador) {
  std::vector<V> miembros;
  for (const std::string& alias : m.alias_locales()) {
    const bool soy = m.yo() == alias;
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
  // A member whose seed is gone is named here rather than dropped from the header in silence.
  if (const std::string sin_llave = sin_llave_aqui(m); !sin_llave.empty())
    miembros.push_back(sin_cortar(texto(sin_llave, 13, t.fg_muted)));
  if (miembros.empty()) return std::nullopt;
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
      m.yo() ? std::optional(clave_de_foco(msg::ElegirYo{*m.yo()})) : std::nullopt;
  return std::move(area)
      .children(lista(std::move(grupo)))
      .scroll_area(kAreaMiembros, indicador, true, elegido);
}

// The header: the screen's heading, and the member buttons beside it.
V cabecera(const Modelo& m, const Theme& t, Color indicador) {
  const std::string_view titulo = modelo::titulo(m.ventana.vista);
  // The heading takes the focus when the screen changes, so that the reader tells it; its key
  // is the screen's own. It never yields its room, so it keeps its line: the members' buttons
  // scroll beside it.
  V encabezado =
      enfocable(texto(titulo, 26, t.fg_text).role(kRoleHeading).aria_level(1).aria_label(titulo),
                fmt::format("pantalla:{}", titulo));
  encabezado.style.flex_shrink = 0.0f;
  // Its ring stays clear of the members' buttons beside it.
  encabezado.style.margin.right = Length::px(0);
  std::vector<V> hijos = lista(std::move(encabezado), espaciador());
  if (std::optional<V> miembros = miembros_locales(m, t, indicador))
    hijos.push_back(std::move(*miembros));
  V fila_cabecera = fila(56, 16, 8, std::move(hijos));
  fila_cabecera.style.padding.top = fila_cabecera.style.padding.bottom = Length::px(4);
  fila_cabecera.style.padding.right = Length::px(16 + kCanalIndicador);
  fila_cabecera.style.flex_shrink = 0.0f;
  return fila_cabecera;
}

// A notice above the panel, clear of the indicator's channel, keeping its room. A notice
// that takes the focus is given room for its ring around it, outside its place; on the left
// that room would reach the rail, so there it starts where the panel does and its ring stays
// in the column's padding, clear of the rail.
V sobre_el_panel(V aviso) {
  aviso.style.margin.right = Length::px(aviso.style.margin.right.value + kCanalIndicador);
  if (aviso.style.margin.left.value < 0.0f) aviso.style.margin.left = Length::px(0);
  aviso.style.flex_shrink = 0.0f;
  return aviso;
}

// The notices between the header and the panel: the notice line, then each member's seed
// that cannot be used.
void avisos(const Modelo& m, const Theme& t, const V& panel, std::vector<V>& contenido) {
  const std::string linea = m.aviso();
  // An action refused by a file the folder's notices name (the roll, a seed) says it in those
  // words: the screen tells it once, by the line, which the focus lands on.
  const auto en_la_linea = [&](const modelo::Aviso& aviso) { return dicho_en_la_linea(m, aviso); };
  if (!linea.empty()) {
    const std::string orden = m.aviso_orden();
    // While the folder opens, that it opens is the screen's state, which the status bar tells.
    V aviso =
        enfocable(m.abriendo()    ? texto(linea, 15, t.accent)
                  : orden.empty() ? aviso_de(linea, 15, t.accent, t)
                                  : con_orden({linea, orden}, 15, t.accent, t).role(kRoleAlert),
                  "aviso");
    // An action refused, whose control the screen no longer shows (it acted on what the
    // folder no longer holds): the focus that was on the control lands on the line that says
    // why nothing was done, at the head of what the screen now shows.
    const Ventana& v = m.ventana;
    if (v.aviso_de_accion && v.foco_de_accion && !tiene_clave(panel, *v.foco_de_accion))
      aviso.focus_key = *v.foco_de_accion;
    contenido.push_back(sobre_el_panel(std::move(aviso)));
  }
  // A roll that cannot be used names nobody and counts nobody: no member acts until it is
  // mended, and every screen says so.
  if (m.padron_danado() && !en_la_linea(*m.padron_danado()))
    contenido.push_back(sobre_el_panel(danado(*m.padron_danado(), t, "padrón dañado")));
  // A member's seed that cannot be used, or that acts for nobody, leaves the member out of
  // "quién eres": every screen says so, so that nobody acts as another member without knowing
  // why.
  for (size_t i = 0; i < m.semillas_danadas().size(); ++i)
    if (!en_la_linea(m.semillas_danadas()[i]))
      contenido.push_back(
          sobre_el_panel(danado(m.semillas_danadas()[i], t, fmt::format("semilla dañada {}", i))));
  // A seed other users of this computer may read lets them sign as its member: every screen
  // says so, with the command that makes it its owner's only.
  for (size_t i = 0; i < m.semillas_abiertas().size(); ++i)
    contenido.push_back(
        sobre_el_panel(danado(m.semillas_abiertas()[i], t, fmt::format("semilla abierta {}", i))));
}

// The panel scrolls, each screen's on its own, in the room the header and the notice leave;
// its indicator runs in a channel of its own on the right.
V visor(const Modelo& m, V panel, Color indicador) {
  panel.style.flex_shrink = 0.0f;
  V v;
  v.style.flex_direction = FlexDirection::Column;
  v.style.size.width = Length::percent(1.0f);
  v.style.flex_grow = 1.0f;
  v.style.flex_shrink = 1.0f;
  v.style.flex_basis = Length::px(0);
  v.style.min_size.height = Length::px(0);
  v.style.padding.right = Length::px(kCanalIndicador);
  // The book screen opens on the shown act's code, whole, however short the window: what it
  // is there for is to be read from the screen. The verdict above it is a scroll away.
  std::optional<uint64_t> a_la_vista;
  if (m.ventana.vista == Vista::Libro)
    if (const std::optional<uint64_t> acta = acta_mostrada(m))
      a_la_vista = clave_de_constancia(*acta);
  return std::move(v)
      .children(lista(std::move(panel)))
      .scroll_area(kAreaPanel + static_cast<size_t>(m.ventana.vista), indicador, false, a_la_vista);
}

// The screen's state, in its one status bar at the window's foot, outside what scrolls: in
// view at every size and wherever the panel stands, as a desktop window's status bar is.
// The same node on every screen, so that a reader knows it by its place.
V pie(const Modelo& m, const Theme& t) {
  V barra_de_estado = estado(estado_de_pantalla(m), 14, t.fg_muted);
  V v = caja({std::nullopt, 0.0f, 0.0f, true}, lista(que_envuelve(std::move(barra_de_estado))));
  // It keeps the panel's room: it sits close under the panel and in the column's bottom
  // padding, so that what fitted above the foot (the book's code) still does.
  v.style.margin.top = Length::px(-6);
  v.style.margin.bottom = Length::px(-10);
  v.style.flex_shrink = 0.0f;
  v.style.padding.right = Length::px(kCanalIndicador);
  return std::move(v).geometry_key(kAreaPanel + kPantallas);
}

// The column of the header, the notices, the panel and the status bar, beside the rail.
V columna_de_contenido(std::vector<V> contenido) {
  V v;
  v.style.flex_direction = FlexDirection::Column;
  v.style.size = {Length::percent(1.0f), Length::percent(1.0f)};
  v.style.padding = {Length::px(66), Length::px(16 - kCanalIndicador), Length::px(10),
                     Length::px(14)};
  v.style.gap = {Length::px(10), Length::px(10)};
  return std::move(v).children(std::move(contenido));
}

// The rail, docked to the left edge under the header.
V rail_acoplado(const Modelo& m, const Theme& t) {
  V envoltura;
  envoltura.style.position = dravel_flex::Position::Absolute;
  envoltura.style.inset.left = Length::px(8);
  envoltura.style.inset.top = Length::px(70);
  return std::move(envoltura).children(lista(rail(m, t)));
}

}  // namespace

bool dicho_en_la_linea(const Modelo& m, const modelo::Aviso& aviso) {
  // The line tells a refusal in the notice's own words, whole or inside its own sentence.
  const std::string linea = m.aviso();
  if (linea.empty()) return false;
  return linea == aviso.entero() ||
         (!aviso.texto.empty() && linea.find(aviso.texto) != std::string::npos);
}

std::string estado_de_pantalla(const Modelo& m) {
  if (m.abriendo()) return m.aviso();
  switch (m.ventana.vista) {
    case Vista::Ayllu:
      return estado_de_ayllu(m);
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
  // The scroll areas' position indicators lie on the window's background.
  const Color indicador = que_contraste(t.fg_muted, t.bg_app, kControlMinimo, t);
  V panel = panel_mostrado(m, t);
  std::vector<V> contenido = lista(cabecera(m, t, indicador));
  avisos(m, t, panel, contenido);
  contenido.push_back(visor(m, std::move(panel), indicador));
  contenido.push_back(pie(m, t));
  V raiz;
  raiz.style.size = {Length::percent(1.0f), Length::percent(1.0f)};
  raiz.fill = t.bg_app;
  raiz = std::move(raiz).children(
      lista(columna_de_contenido(std::move(contenido)), rail_acoplado(m, t)));
  ajustar_contraste(raiz, t.bg_app, t);
  return raiz;
}

}  // namespace ormelan_app::vista
