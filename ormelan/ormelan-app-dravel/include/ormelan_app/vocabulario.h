// The view vocabulary the screens are written in: texts, buttons, bars, rows, columns, cards,
// the focus and what a screen reader is told of a node, and sentences that name a command to
// type, set in the theme's code face. Each word builds a view and keeps no state. It sits under
// the screens and the window's frame, and knows neither.
//
// Thread-safety: builds views on the calling thread (the UI thread).
#pragma once

#include <dravel_compositor/view.h>
#include <dravel_flex/style.h>
#include <dravel_theme/theme.h>
#include <ormelan_app/msg.h>
#include <ormelan_modelo/modelo.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ormelan_app::vista {

using V = dravel_compositor::View<Msg>;
using dravel_compositor::Color;
using dravel_theme::Theme;

// ---- Texts ----

// A text at a size in a colour.
V texto(std::string contenido, float tamano, Color color);
V texto(std::string_view contenido, float tamano, Color color);
V texto(const char* contenido, float tamano, Color color);
// The view kept on one line at its natural width.
V sin_cortar(V v);
// A text set from the start of its line.
V a_la_izquierda(V v);
// A text that takes the room its row leaves and wraps inside it.
V que_envuelve(V v);
// The screen's one status bar, with the text given.
V estado(std::string contenido, float tamano, Color color);
// A text a reader is not given: another node tells it already.
V callado(V v);
std::string numero(uint64_t n);

// ---- Controls ----

// A button `ancho` wide and 34 high that never shrinks, labelled at 15 px, sending `mensaje`
// when clicked or pressed with the keyboard; its focus key is `clave_de_foco(mensaje)`.
V boton(std::string etiqueta, float ancho, Color relleno, Color texto, Msg mensaje);

// A proportion bar, 8 high across its parent: the fill covers `fraccion` (limited to 0..1;
// nothing for a value that is not a number) of the track.
V barra(float fraccion, Color relleno, Color pista);

// ---- The focus ----

// Makes `v` focusable under the key given, with room for its ring around a centred text.
V con_foco(V v, uint64_t clave);
// Whether `v` or a node inside it takes the focus under `clave`.
bool tiene_clave(const dravel_compositor::ViewNode& v, uint64_t clave);
// Makes `v` focusable under a key of its own, named by `nombre`.
V enfocable(V v, std::string_view nombre);
// A card the reader hears as one thing, named `nombre`, focusable under `clave`.
V resumen(V v, std::string nombre, std::string_view clave);

// ---- Rows, columns and cards ----

// An empty view that pushes the siblings after it to the far end of a row.
V espaciador();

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
  dravel_flex::FlexDirection direccion = dravel_flex::FlexDirection::Row;
};

V caja(Marco c, std::vector<V> hijos);
V fila(float alto, float relleno_x, float hueco, std::vector<V> hijos);
// A row at least `alto` high that grows with a wrapped text, its children centred across.
V fila_que_crece(float alto, float relleno_x, float hueco, std::vector<V> hijos);
V columna(float hueco, std::vector<V> hijos);
// A card: a row or column with a background and rounded corners.
V tarjeta(V v, Color fondo, double radio);

// ---- Commands in a sentence ----

// A piece of a sentence: words, or a command.
struct Trozo {
  std::string_view texto;
  bool orden = false;
};
constexpr Trozo orden(std::string_view texto) { return {texto, true}; }

// The sentence made of the pieces, its commands in the code face, each kept whole.
V frase(std::span<const Trozo> trozos, float tamano, Color color, const Theme& t);
V frase(std::initializer_list<Trozo> trozos, float tamano, Color color, const Theme& t);
// A notice from the load or an action, its command marked between backticks, as an alert.
V aviso_de(std::string_view aviso, float tamano, Color color, const Theme& t);

// ---- Notices ----

// The words of a notice and the command they name, in the code face; read as one text.
V con_orden(const modelo::Aviso& aviso, float tamano, Color color, const Theme& t);
// What a screen says of a file of the folder it cannot use, focusable under `clave`.
V danado(const modelo::Aviso& aviso, const Theme& t, std::string_view clave);

}  // namespace ormelan_app::vista
