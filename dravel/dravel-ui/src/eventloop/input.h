// Pointer buttons, keys, drags and the text selection of the main window, as pieces the
// runtime's handlers are made of: the hit cache, the timings and distances of clicks, taps
// and long presses, the key repeat's rules, the drag's velocity and spring, the ghost that
// follows a drag, the selection's byte ranges and the published selection, and the two
// diagnostics (MEDIA_CLICK_DIAG, DRAVEL_DEBUG_KEY, each read once per process).
//
// Thread-safety: the UI thread only, except the published selection (behind a mutex).
#pragma once

#include <dravel_compositor/view.h>
#include <dravel_layout/layout.h>
#include <dravel_scene/scene.h>
#include <dravel_shape/layout.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime.h"

namespace dravel_ui {

using namespace std::chrono_literals;

// The timings and distances of the pointer's gestures.
inline constexpr auto kDobleToque = 400ms;
inline constexpr double kDobleToqueDistancia = 16.0;
inline constexpr auto kPulsacionLarga = 500ms;
inline constexpr double kPulsacionLargaDistancia = 8.0;
inline constexpr double kClicDistancia = 6.0;
inline constexpr auto kResorte = 550ms;
inline constexpr auto kVentanaVelocidad = 100ms;
inline constexpr size_t kMuestrasLanzado = 8;
inline constexpr auto kRepeticionInicial = 600ms;
inline constexpr auto kRepeticion = 40ms;

// Whether a press at (x, y) at `now` makes a double tap with the last tap.
bool double_tap_qualifies(const std::optional<std::pair<Instant, std::pair<double, double>>>& last,
                          Instant now, double x, double y);

// A fling's release velocity in pixels per second over its moves of the last 100 ms.
std::pair<float, float> compute_drag_velocity(const std::deque<DragSample>& samples, Instant now);

// The click diagnostic: on when the variable is set to valid UTF-8 (empty too).
bool interruptor_click_diag(std::optional<std::string_view> valor);
bool click_diag_enabled();

// Publishes the selected text (none clears it); `texto_seleccionado` gives none for an empty
// text.
void publicar_seleccion(std::optional<std::string> texto);
std::optional<std::string> texto_seleccionado();

namespace eventloop::input {

// The click diagnostic's lines for a left press at (x, y): the press with the cache's state
// (`reconstruido` when the press had to rebuild it), the node the click test finds in the
// active tree, and every over-layer node whose rectangle holds the point.
std::vector<std::string> lineas_click_diag(const RenderCache& cache, float x, float y,
                                           bool reconstruido);

// What the main and the secondary windows' pointers share.
//
// The click and drag fields of the node a click test finds, copied out of the tree (a
// dispatch may replace it).
struct ClickHit {
  size_t index = 0;
  std::optional<uint64_t> payload;
  std::optional<Message> on_click;
  dravel_compositor::DragHandler on_drag;
  dravel_compositor::DragExtraHandler draggable_at;
  dravel_compositor::DragExtraHandler on_drag_fling;
  dravel_compositor::PointHandler on_click_at;
  std::optional<dravel_layout::Rect> rect;
  std::shared_ptr<const dravel_compositor::CargaArrastre> carga;
};
std::optional<ClickHit> lookup_click_hit(const ArbolDeHits& arbol, float x, float y);
// The drag a press on the node starts, from the press point `punto`.
DragState empezar_arrastre(const ClickHit& hit, DragState::Tipo kind,
                           std::pair<double, double> punto);
// A pointer move to (x, y) during the drag: its travel since the last move, reported.
std::optional<Message> seguir_arrastre(DragState& drag, double x, double y, Instant now);
// The drop message of a drag released at (x, y): the drop target's, for the payload.
std::optional<Message> mensaje_de_soltar(const DragState& drag, const ArbolDeHits& arbol, float x,
                                         float y);
// The pointer-move handler's message for the node under (x, y), relative to the node.
std::optional<Message> mensaje_de_movimiento(const ArbolDeHits& arbol, float x, float y);
// The toolkit's key event for a key of a window.
dravel_entrada::KeyEvent evento_de_tecla(const window_event::KeyboardInput& key,
                                         const dravel_entrada::Modifiers& modifiers);

// Builds the view at the window's size, mounts it against the retained tree, lays it out and
// stores it as the render cache, leaving the scroll areas, the title and the focus as a full
// frame over it would (a tree whose scroll offsets moved is built again, as the frame is);
// the next redraw then builds a full frame. So whatever input comes between two frames is
// taken against the tree and the focus the input before it left.
void build_hit_cache(Runtime& runtime, RuntimeState& state);

// The drop target's spring: the index of the target whose spring fires now.
std::optional<size_t> paso_del_resorte(DragState* drag, std::optional<size_t> target, Instant now);
// Reports travel to the drag's handler (a fling keeps its last 8 moves); nothing for (0, 0).
std::optional<Message> mover_arrastre(DragState& drag, float dx, float dy, Instant now);
// Reports the end: the press point of a positional drag, a fling's release velocity (or
// (0, 0) without `con_velocidad`).
std::optional<Message> fin_de_arrastre(const DragState& drag, Instant now, bool con_velocidad);
// When the spring of the drag's target is due, if it is waiting.
std::optional<Instant> plazo_del_resorte(const DragState& drag);

// Whether a press of this key arms the runtime's own repeat.
bool repite(const window_event::KeyboardInput& key, const dravel_entrada::Modifiers& modifiers);
// Whether a release ends the repeat of `armed` (the same logical key).
bool misma_tecla(const ShellKey& a, const ShellKey& b);
// Whether `key` may still be down with `modifiers` held: false for a modifier key whose
// modifier is not held; true for every other key.
bool modificador_tenido(const ShellKey& key, const dravel_entrada::Modifiers& modifiers);
// The key probe: on unless unset, not UTF-8 or "0".
bool interruptor_probe(std::optional<std::string_view> valor);
// The probe's line for a key event at `epoch_ms`.
std::string linea_de_tecla(const window_event::KeyboardInput& key,
                           const dravel_entrada::Modifiers& modifiers, uint64_t epoch_ms);
// Whether the key is the character `c` (ASCII letters fold their case).
bool key_is_char(const dravel_entrada::Key& key, char c);

// The focused node's ring: a stroke just outside its rectangle, drawn after the main tree in
// a colour of its own.
inline constexpr dravel_scene::Color kColorFoco{0.96f, 0.62f, 0.04f, 1.0f};
// Keeps the focus on the screen as a new frame replaces the last: on a new screen (`pantalla`)
// it goes to the screen's first focusable node; when the focused node is gone it goes to its
// nearest focusable ancestor still there (the card the action changed), else to the first
// focusable node from where it stood on (what took its place), else to the last one before.
// Then notes where the focus stands, for the next frame.
void seguir_foco(std::optional<uint64_t>& focus, std::optional<RuntimeState::LugarDelFoco>& lugar,
                 std::span<const dravel_compositor::MountedNode> nodes,
                 const dravel_layout::ComputedLayout& layout, bool pantalla);

// The title names what the window shows: a new title is a new screen, into which the focus
// moves so that a reader tells it (and the window opens with its first focusable node
// focused); then the focus follows the new tree (`seguir_foco`). Run on every new tree: a full
// frame's, and the one the input builds between frames.
void seguir_titulo_y_foco(AppBridge& app, const ModelBox& model, std::string& title,
                          bool& titulo_propio, Window& window, EntradaPrincipal& entrada,
                          std::span<const dravel_compositor::MountedNode> nodes,
                          const dravel_layout::ComputedLayout& layout);

void pintar_foco(dravel_scene::Scene& scene, std::span<const dravel_compositor::MountedNode> nodes,
                 const dravel_layout::ComputedLayout& layout, std::optional<uint64_t> focus);

// The selection's highlight: the boxes of the selected clusters of the first node, in mount
// order, whose selection key is the selection's, when it is a plain text with a rectangle;
// filled over the painted tree in a translucent blue.
inline constexpr dravel_scene::Color kColorSeleccion{86.0f / 255.0f, 148.0f / 255.0f,
                                                     246.0f / 255.0f, 80.0f / 255.0f};
void pintar_seleccion(dravel_scene::Scene& scene, dravel_text::Typesetter& typesetter,
                      std::span<const dravel_compositor::MountedNode> nodes,
                      const dravel_layout::ComputedLayout& layout, const Seleccion& selection);

}  // namespace eventloop::input

namespace eventloop::helpers {
// The selection's substring when both ends fall on character boundaries of `text`.
std::optional<std::string> texto_de_rango(std::string_view text, size_t a, size_t b);
// The byte offset of the character boundary nearest to (x, y) in a laid-out text.
size_t cursor_en_punto(const dravel_shape::Layout& layout, std::string_view text, float x, float y);
// A plain text node with its selection key and a rectangle, first in the overlay's tree.
struct Seleccionable {
  dravel_compositor::TextSpec text;
  dravel_layout::Rect rect;
};
std::optional<Seleccionable> selectable_by_key(const RenderCache& cache, uint64_t key);
dravel_shape::Layout build_selectable_layout(dravel_text::Typesetter& typesetter,
                                             const dravel_compositor::TextSpec& text, float width);
std::optional<std::string> texto_de_seleccion(const RenderCache& cache, const Seleccion& selection);
// A node's selectable layout where the frame paints its text: laid out at the painter's
// wrapping width, with the layout's top-left corner in window coordinates. The cursor under
// the pointer and the highlight are both taken relative to that corner.
struct TextoColocado {
  dravel_shape::Layout layout;
  float x = 0.0f;
  float y = 0.0f;
};
TextoColocado colocar_texto(dravel_text::Typesetter& typesetter,
                            const dravel_compositor::TextSpec& text,
                            const dravel_layout::Rect& rect);
}  // namespace eventloop::helpers

namespace fantasma {
struct Caja {
  float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
  bool operator==(const Caja&) const = default;
};
float ancho_contenido(dravel_text::Typesetter& typesetter,
                      const dravel_compositor::CargaArrastre& carga);
Caja caja(float px, float py, float contenido, float W, float H);
// The ghost's views: a layer filling the window holding the box, its label and, for two
// items or more, a badge with the count.
dravel_compositor::ViewNode vista(const dravel_compositor::CargaArrastre& carga, const Caja& caja);
// Lays the ghost of the drag out on its own and paints it into the scene.
void pintar(dravel_scene::Scene& scene, dravel_text::Typesetter& typesetter,
            const dravel_compositor::CargaArrastre& carga, float px, float py, float W, float H);
}  // namespace fantasma

namespace file_drop {
// The bridge to the desktop's drag and drop; none exists on this platform.
class Puente {
 public:
  void arrastrar(std::vector<std::string> paths);
};
}  // namespace file_drop

}  // namespace dravel_ui
