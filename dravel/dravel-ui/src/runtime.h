// The runtime: the handler the event loop calls for every event of the process, and the state
// it builds at each resume. It owns the main window and its accessibility adapter, the GPU
// objects, the text engine, the frame's trees and caches, the input state, the application's
// model and the secondary windows.
//
// A resume builds the state (window hidden until the accessibility adapter exists, then the
// GPU objects, then `init` once per process); a suspension parks the model and drops the
// rest; user events are routed; the moment before the loop waits fires what is due and sets
// how long the loop sleeps. Every change of the model goes through `despachar`, in its
// five steps: model out, `update` through the watchdog, model back, `invalidar_render`, redraw.
//
// Thread-safety: UI thread only. Other threads reach the runtime by posting user events.
#pragma once

#include <dravel_compositor/anim.h>
#include <dravel_compositor/hero.h>
#include <dravel_compositor/mounted.h>
#include <dravel_compositor/render/cache.h>
#include <dravel_compositor/render/memo.h>
#include <dravel_compositor/render/retenido.h>
#include <dravel_compositor/ripple.h>
#include <dravel_compositor/scroll_area.h>
#include <dravel_compositor/sugerencia.h>
#include <dravel_entrada/tecla.h>
#include <dravel_layout/layout.h>
#include <dravel_scene/scene.h>
#include <dravel_text/typesetter.h>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "dravel_ui/app.h"
#include "dravel_ui/handle.h"
#include "dravel_ui/servicios.h"
#include "dravel_ui/shell.h"
#include "eventloop/cuadro.h"

namespace dravel_ui {

// The runtime's own key repeat: the press it repeats, when the next repeat is due, and whether
// the deadline has been seen once (the repeat then fires on the next loop turn).
struct KeyRepeat {
  window_event::KeyboardInput evento;
  std::optional<Instant> deadline;
  bool due = false;
};

// A long press in progress: its deadline and what it fires.
struct LongPress {
  struct Posicional {
    dravel_compositor::PointHandler handler;
    float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;
  };
  Instant deadline;
  std::variant<Message, Posicional> disparo;
  std::pair<double, double> inicio{};  // where the press began
};

// A click held until the button is released (or its tap window passes).
struct PendingClick {
  Message mensaje;
  bool released = false;
  std::optional<Instant> deadline;
  std::pair<double, double> posicion{};  // where the press was
};

// A drag started by a press: what it carries, the handler it reports to, the recent travel
// of a fling, the spring of the drop target under the pointer and the ghost's record.
struct DragSample {
  Instant instante;
  double dx = 0.0;
  double dy = 0.0;
};
struct DragState {
  struct Llano {
    dravel_compositor::DragHandler handler;
  };
  struct Posicional {
    dravel_compositor::DragExtraHandler handler;
    float a = 0.0f;  // the press inside the node
    float b = 0.0f;
  };
  struct Lanzado {
    dravel_compositor::DragExtraHandler handler;
  };
  std::optional<uint64_t> payload;
  std::deque<DragSample> samples;  // a fling's last moves, at most 8
  using Tipo = std::variant<Llano, Posicional, Lanzado>;
  Tipo kind;
  std::optional<Instant> spring_start;
  size_t spring_target = 0;
  bool spring_fired = false;
  std::pair<double, double> last{};
  std::shared_ptr<const dravel_compositor::CargaArrastre> carga;
  bool over_target = false;
};

// The text selection: anchor and focus as byte offsets into the node's text, the node's
// selection key, and whether the pointer is extending it.
struct Seleccion {
  size_t anchor = 0;
  size_t focus = 0;
  uint64_t key = 0;
  bool arrastrando = false;
};

// What every window of the runtime holds, the main one and the secondary ones: the window;
// what its last frame mounted and laid out (the render cache, which the pointer's hit tests
// read; `render_cache->del_puntero()` is the tree the pointer looks at); and its pointer's
// hover, the keyboard's modifiers and the drag in progress.
struct EstadoVentana {
  std::shared_ptr<Window> window;
  std::optional<RenderCache> render_cache;
  std::optional<size_t> hovered;
  dravel_entrada::Modifiers modifiers;
  std::optional<DragState> drag;
};

// A secondary window: its surface, the layout tree its renders mount into and the scene they
// paint, where its pointer is and what it shows. Its render cache is what its last render
// mounted; it has no overlay.
struct SecondaryState : EstadoVentana {
  SecondaryState(uint64_t key, std::shared_ptr<Window> window,
                 std::unique_ptr<SurfaceSecundaria> surface)
      : EstadoVentana{std::move(window)}, key(key), surface(std::move(surface)) {}

  uint64_t key = 0;
  std::unique_ptr<SurfaceSecundaria> surface;
  std::shared_ptr<dravel_layout::LayoutTree> layout_tree;
  dravel_scene::Scene scene;
  std::pair<double, double> cursor{};
  // What the window shows; none (as everywhere in this system): the empty default view.
  std::function<dravel_compositor::ViewNode()> vista;
};

// The main window's own input, beyond what every window holds: the pointer's place, the
// clicks held to their release, the long press and the last tap, the drag's cursor, the text
// selection, the focus and the key repeat, and wheel travel kept for the next full frame.
struct EntradaPrincipal {
  // Pointer.
  std::optional<std::pair<float, float>> cursor_pos;
  // The hovered node's leave message, taken when it became hovered.
  std::optional<Message> hovered_leave;
  std::optional<PendingClick> pending_click;
  std::optional<PendingClick> pending_right_click;
  std::optional<LongPress> long_press;
  std::optional<std::pair<Instant, std::pair<double, double>>> last_tap;
  std::optional<uint8_t> drag_cursor;
  bool drag_handed_out = false;
  std::optional<Seleccion> selection;
  // Keyboard and focus.
  std::optional<uint64_t> focus;
  // Something has held the focus: the window opened with its first focusable node focused,
  // as a desktop window does, or the user put it elsewhere first.
  bool foco_de_apertura = false;
  // Where the focused node stood in the last full frame: the focus keys of its focusable
  // ancestors, innermost first, its place under its nearest ancestor with a focus or
  // geometry key (that key, or the root without one, and the child positions down from it),
  // and its pre-order index. When the node goes away (a pressed button the action took off
  // the screen) the focus moves to what took its place.
  struct LugarDelFoco {
    std::vector<uint64_t> ancestros;
    std::optional<uint64_t> ancla_foco;       // the anchor's focus key
    std::optional<uint64_t> ancla_geometria;  // else its geometry key; neither: the root
    std::vector<size_t> camino;
    size_t indice = 0;
  };
  std::optional<LugarDelFoco> lugar_del_foco;
  std::optional<KeyRepeat> key_repeat;
  bool system_repeat_seen = false;
  // The keys held down: pressed, and not released since. Only a press of one of them repeats,
  // whatever the shell guesses.
  std::vector<ShellKey> teclas_abajo;
  // Input held while an action's result is pending (`AppBridge::resultado_pendiente`): the
  // keys, buttons and reader's actions that came after the action started, and the moves,
  // modifiers and wheel that came after one of them, in the order they came; whether the hold
  // ran past its bound with the result still pending, so that what comes is dropped until that
  // result is shown; and how many presses were dropped since, as the user is told.
  using Retenida = std::variant<WindowEvent, a11y::ActionRequested>;
  std::deque<Retenida> retenidas;
  bool espera_vencida = false;
  size_t sin_tomar = 0;
  // Other input.
  std::optional<std::pair<float, float>> pending_wheel;
};

// The main window's state: the window and its input, its accessibility adapter, the GPU
// stack, the text engine, the model and the frame pipeline.
struct RuntimeState : EstadoVentana, EntradaPrincipal {
  RuntimeState() = default;
  RuntimeState(RuntimeState&&) = default;
  RuntimeState& operator=(RuntimeState&&) = default;
  // What the window's frames left, and the handlers the input holds from them, go first,
  // before the GPU objects, the text engine and the model they were made with.
  ~RuntimeState() {
    drag.reset();
    render_cache.reset();
    static_cast<EntradaPrincipal&>(*this) = EntradaPrincipal();
  }

  // Main window.
  std::string title;           // the application's window title, which also names the window's
                               // accessibility root
  bool titulo_propio = false;  // `title` is the one the application gave for its model
  std::unique_ptr<AdaptadorAccesible> accesible;
  // GPU and text.
  std::unique_ptr<PilaGpu> gpu;
  // The stack's device is still being made on its own thread: `terminar_pila` finishes it.
  bool gpu_pendiente = false;
  std::unique_ptr<dravel_text::Typesetter> typesetter;
  // The model; empty only while `update` runs.
  ModelBox model;
  // The frame pipeline: its trees, registries, caches and the retained scene.
  std::unique_ptr<EstadoCuadro> cuadro;
  bool fullscreen = false;
  bool device_lost = false;
  // The window was destroyed from outside and its surface could not be made or acquired: no
  // frame is drawn any more, and the loop ends as at the window's close.
  bool ventana_ida = false;

  // Takes the render cache away, keeping its mounted tree and layout for the next full frame.
  void invalidar_render();
};

// The event loop's handler. Its methods live by topic under eventloop/: runtime.cc (the
// loop's entries, the main window's events and the cursor), despacho.cc (messages, user
// events, the wheel and the moment before the loop waits), input.cc (buttons and drags),
// teclado.cc (keys and focus), retencion.cc (input held for a pending result), secundaria.cc
// (secondary windows) and rebuild.cc (a lost device); full frames are redraw.cc's.
// Finishes a GPU stack whose device the resume started on a thread of its own: the device,
// the window's surface, the renderer and the passes. A failure ends the program, as it does
// at the resume, but for a surface that cannot be made because the window is gone: that sets
// `ventana_ida` and answers false, and the caller ends the loop as a close does. Nothing
// (true) when the stack is complete.
bool terminar_pila(RuntimeState& s);
// The same for a stack `gpu` of `window` whose device is still being made while `pendiente`;
// false, with nothing set, when the window is gone.
bool terminar_pila(PilaGpu& gpu, bool& pendiente, Window& window);

class Runtime final : public Handler {
 public:
  Runtime(AppBridge& app, AnyHandle handle, Servicios& servicios)
      : handle(std::move(handle)), app_(app), servicios_(servicios) {}
  ~Runtime() override { soltar(); }

  void resumed(ActiveLoop& loop) override;
  void suspended(ActiveLoop& loop) override;
  void window_event(ActiveLoop& loop, WindowId window, WindowEvent event) override;
  void user_event(ActiveLoop& loop, UserEvent event) override;
  void about_to_wait(ActiveLoop& loop) override;

  // Applies a message from outside; dropped without a state.
  void despachar(Message message);
  // The five steps of a dispatch on a state that exists.
  void despachar(RuntimeState& state, Message message,
                 std::source_location lugar = std::source_location::current());
  // Wheel travel in lines at the pointer: zoom with Ctrl over a zoomable node, else scroll.
  void process_wheel(RuntimeState& state, float dx, float dy);
  // A wheel event of the main window: converted to lines by the wheel policy, then applied
  // or kept for the next full frame.
  void wheel_event(RuntimeState& state, const window_event::MouseWheel& wheel);
  // A redraw of the main window through the frame channel, lent what a frame works with.
  void redraw(RuntimeState& state);
  // An event of the main window.
  void handle_primary_window_event(ActiveLoop& loop, RuntimeState& state, WindowEvent event);
  // A new GPU stack for the main window (and new surfaces for the secondary ones) after a
  // device loss; a failure leaves `device_lost` set and asks for another frame.
  void rebuild_gpu_after_device_loss();

  // A cursor move of the main window: the selection, what the motion cancels, then hover
  // (with its leave and enter messages and the cursor kind) or the drag, then the
  // pointer-move handler.
  void cursor_moved(RuntimeState& state, double x, double y);

  // The five button handlers; the point is `cursor_pos`.
  void handle_left_press(RuntimeState& state);
  void handle_left_release(RuntimeState& state);
  void handle_right_press(RuntimeState& state);
  void handle_right_release(RuntimeState& state);
  void handle_middle_press(RuntimeState& state);
  // The steps of a left press at (x, y), in their order: a screen-click handler that takes
  // the whole press (true), the focus, the selection, the gestures, then the drag and click.
  struct GestosDePulsacion {
    std::optional<Instant> deadline;  // the double tap's window the click waits for
    bool suprimido = false;           // a double tap took the click
  };
  bool pulsar_en_pantalla(RuntimeState& state, float x, float y);
  void enfocar_en_pulsacion(RuntimeState& state, float x, float y);
  void seleccionar_en_pulsacion(RuntimeState& state, float x, float y);
  GestosDePulsacion gestos_de_pulsacion(RuntimeState& state, float x, float y, Instant now);
  void clic_de_pulsacion(RuntimeState& state, float x, float y, const GestosDePulsacion& gestos);
  // Holds `evento` when an action's result is pending (true), or when input held before it
  // is still waiting; past the hold's bound what is held, and what comes until the result is
  // shown, is dropped (`soltar_retenidas`), and true as well.
  bool retener(RuntimeState& state, RuntimeState::Retenida& evento);
  // Takes the held input, in order, once the result it waits for is applied, each event
  // against the tree the one before it leaves; what comes after an event that starts another
  // action waits for that one's result.
  void tomar_retenidas(ActiveLoop& loop, RuntimeState& state);
  // The hold's bound: what is held is dropped and the application tells the user how many
  // presses were not taken; what comes until the pending result is shown is dropped too, and
  // told with them.
  void soltar_retenidas(RuntimeState& state, size_t mas_pulsaciones = 0);
  // Adds `pulsaciones` presses to those dropped since the hold's bound passed, and tells the
  // application the new count.
  void contar_sin_tomar(RuntimeState& state, size_t pulsaciones);
  // A key of the main window: probe, repeat bookkeeping, the tree rebuilt for a press it may
  // take when no frame came since the last change (`asegurar_arbol`), Tab traversal (the new focus
  // scrolled into view), the keys of a focus row, Enter and Space on the focused node, copy (the
  // selection, else the focused node's copy text), then `on_key`; a page or end key that `on_key`
  // leaves alone scrolls the area around the focus.
  void handle_keyboard_input(RuntimeState& state, const window_event::KeyboardInput& key);
  // The same key after the probe and the screen reader heard it and no result held it.
  void tomar_tecla(RuntimeState& state, const window_event::KeyboardInput& key);
  // The main window lost the keyboard: a drag ends without a drop and the key repeat stops.
  void focus_lost(RuntimeState& state);
  // Builds the render cache when it is absent and the press of `key` may be taken by the
  // tree (Tab, a focus row's keys, Enter and Space, copy, the page and end keys): the tree and
  // focus the input before it left, as the next frame would draw them. Whether a cache exists.
  bool asegurar_arbol(RuntimeState& state, const dravel_entrada::Key& key);
  // Moves the focus to `key` and scrolls the first node of the render cache that carries it
  // into sight (`revelar_foco`); then a redraw.
  void enfocar(RuntimeState& state, std::optional<uint64_t> key);
  // Moves the focus inside the focus row that holds it by the step a plain arrow, Home, End,
  // PageUp or PageDown key takes, and brings it into sight; false when the key is none of
  // those or the focus is in no row of the render cache, true when the row took the key.
  bool mover_en_fila(RuntimeState& state, const dravel_entrada::Key& key);
  // Presses the node that holds the focus, as the accessibility press does; false when no
  // node of the render cache holds it or the node takes no press.
  bool pulsar_enfocado(RuntimeState& state);
  // Scrolls the node that holds the focus into view in the scroll areas around it, by the
  // render cache's layout, and asks for a frame when an area moved.
  void revelar_foco(RuntimeState& state);
  // Scrolls what holds node `index` of the render cache so that it shows: the application's
  // scrollers through their handlers, then the runtime's scroll areas.
  void revelar_nodo(RuntimeState& state, size_t index);
  // The drag move of a cursor move.
  void drag_move(RuntimeState& state, double x, double y);
  // The due spring of the drop target under a still pointer.
  void spring_tick(RuntimeState& state, Instant now);

  // Secondary windows.
  void handle_secondary_event(size_t index, WindowEvent event);
  // A secondary window's input, through the input machine as the main window's goes.
  void secondary_key(size_t index, const window_event::KeyboardInput& key);
  void secondary_cursor_moved(size_t index, const window_event::CursorMoved& move);
  void secondary_wheel(size_t index, const window_event::MouseWheel& wheel);
  void secondary_left_press(size_t index);
  void secondary_left_release(size_t index);
  void render_secondary(size_t index);
  void dispatch_and_render_secondary(size_t index, Message message);
  // A file dropped on the application (the user event).
  void aplicar_file_drop(std::string path);

  // Releases, in order, the task handle, the state, the secondary windows and a parked model.
  void soltar();

  AppBridge& app() { return app_; }
  Servicios& servicios() { return servicios_; }

  std::optional<AnyHandle> handle;
  std::optional<RuntimeState> state;
  std::vector<SecondaryState> secondaries;
  ModelBox parked_model;
  std::optional<uint64_t> active_touch;

 private:
  void open_window(user_event::OpenWindow request, ActiveLoop& loop);
  void accessibility(EventoAccesible evento);
  // A reader's action on the main window's tree.
  void accion_del_lector(RuntimeState& state, const a11y::ActionRequested& accion);
  // A window event of the main window that no result holds.
  void tomar_de_ventana(ActiveLoop& loop, RuntimeState& state, WindowEvent event);
  Instant ahora() const;

  AppBridge& app_;
  Servicios& servicios_;
};

// The toolkit's key for a key of the shell.
dravel_entrada::Key tecla_de_ventana(const ShellKey& key);

}  // namespace dravel_ui
