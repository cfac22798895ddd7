#include "ormelan_app/vocabulario.h"

#include <fmt/format.h>
#include <xxhash.h>

#include <algorithm>
#include <utility>

namespace ormelan_app::vista {

namespace {

using dravel_compositor::kRoleAlert;
using dravel_compositor::kRoleButton;
using dravel_compositor::kRoleStatus;
using dravel_compositor::ViewNode;
using dravel_flex::AlignContent;
using dravel_flex::AlignItems;
using dravel_flex::FlexDirection;
using dravel_flex::Length;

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

}  // namespace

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
// A notice for the user (what failed, what is being opened) as an alert, told when it comes
// up, its command in the code face; the reader hears its plain words.
V aviso_de(std::string_view aviso, float tamano, Color color, const Theme& t) {
  V v = frase(trozos_de_aviso(aviso), tamano, color, t);
  std::string etiqueta = v.ViewNode::text->content;
  return std::move(v).role(kRoleAlert).aria_label(std::move(etiqueta));
}

// ---- Notices ----

// The words of a notice and the command they name, in the code face, after the short sentence
// the notice opens with, if any; read as one text.
V con_orden(const modelo::Aviso& aviso, float tamano, Color color, const Theme& t) {
  std::string palabras = aviso.breve.empty() ? aviso.texto : aviso.breve + " " + aviso.texto;
  if (!aviso.orden.empty()) palabras += " ";
  return frase({{palabras}, orden(aviso.orden)}, tamano, color, t).aria_label(aviso.entero());
}

// What a screen says of a file of the folder it cannot use, in place of what the file holds:
// a notice, which the focus can reach; the screen's own state stays its one status. A notice
// that opens with a short sentence is named by it alone, which a reader tells when the focus
// lands; the rest is its description, told to whoever asks on, and is on the screen to read.
V danado(const modelo::Aviso& aviso, const Theme& t, std::string_view clave) {
  V v = con_orden(aviso, 15, t.accent, t).role(kRoleAlert);
  if (!aviso.breve.empty())
    v = std::move(v).aria_label(aviso.breve).aria_description(aviso.detalle());
  return enfocable(std::move(v), clave);
}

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

}  // namespace ormelan_app::vista
