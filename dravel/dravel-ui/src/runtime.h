// The runtime: the handler the event loop calls for every event of the process, and the state
// it builds at each resume. It owns the main window and its accessibility adapter, the GPU
// objects, the text engine, the frame's trees and caches, the input state, the application's
// model and the secondary windows.
//
// A resume builds the state (window hidden until the accessibility adapter exists, then the
// GPU objects, then `init` once per process); a suspension parks the model and drops the
// rest; user events are routed; the moment before the loop waits fires what is due and sets
// how long the loop sleeps. Every change of the model goes through `despachar`, in its
// six steps: model out, `update` through the watchdog, model back, `invalidar_render`, redraw.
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

namespace dravel_ui {

using dravel_compositor::Mounted;

// What the last full frame left: its mounted tree and layout, the overlay's, and the drop
// target of a drag.
struct OverlayCache {
  Mounted mounted;
  dravel_layout::ComputedLayout layout;
};
// A mounted tree with its layout, as the hit tests take it.
struct ArbolDeHits {
  std::span<const dravel_compositor::MountedNode> nodes;
  const dravel_layout::ComputedLayout* layout = nullptr;
  std::optional<dravel_layout::Rect> rect(size_t index) const {
    return layout->get(nodes[index].layout_node);
  }
};
struct RenderCache {
  std::optional<size_t> drop_target;
  std::optional<OverlayCache> overlay;
  Mounted mounted;
  dravel_layout::ComputedLayout layout;

  // The tree the pointer looks at (hover, cursor, clicks, focus, selection, gestures, the
  // wheel): the overlay's while one is shown, else the main one.
  ArbolDeHits del_puntero() const {
    if (overlay) return {overlay->mounted.nodes, &overlay->layout};
    return principal();
  }
  // The main tree, which drops are tested against.
  ArbolDeHits principal() const { return {mounted.nodes, &layout}; }
};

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

// Whether the last full frame ran GPU work after its vector render; `Forzado` when the
// pointer code rebuilt the render cache between frames, so that the next frame is a full one.
enum class PasesGpu : uint8_t { No, Si, Forzado };

// The inputs of the retained-scene shortcut, as the last full frame left them.
struct ResumenCuadro {
  uint32_t width = 0;
  uint32_t height = 0;
  bool animating = false;
  bool ripples = false;
  bool overlay = false;
  PasesGpu pases = PasesGpu::No;
};

// A scene fingerprint with the frame size it was taken at.
struct HuellaGuardada {
  uint64_t huella = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

// What every window of the runtime holds, the main one and the secondary ones: the window;
// what its last frame mounted and laid out (the render cache, which the pointer's hit tests
// read; `render_cache->del_puntero()` is the tree the pointer looks at) and the scene it
// painted; and its pointer's hover, the keyboard's modifiers and the drag in progress.
struct EstadoVentana {
  std::shared_ptr<Window> window;
  std::optional<RenderCache> render_cache;
  dravel_scene::Scene scene;
  std::optional<size_t> hovered;
  dravel_entrada::Modifiers modifiers;
  std::optional<DragState> drag;
};

// A secondary window: its surface, the layout tree its renders mount into, where its pointer
// is and what it shows. Its render cache is what its last render mounted; it has no overlay.
struct SecondaryState : EstadoVentana {
  SecondaryState(uint64_t key, std::shared_ptr<Window> window,
                 std::unique_ptr<SurfaceSecundaria> surface)
      : EstadoVentana{std::move(window)}, key(key), surface(std::move(surface)) {}

  uint64_t key = 0;
  std::unique_ptr<SurfaceSecundaria> surface;
  std::shared_ptr<dravel_layout::LayoutTree> layout_tree;
  std::pair<double, double> cursor{};
  // What the window shows; none (as everywhere in this system): the empty default view.
  std::function<dravel_compositor::ViewNode()> vista;
};

// The main window's state, the frame pipeline's and the model's.
struct RuntimeState : EstadoVentana {
  RuntimeState() = default;
  RuntimeState(RuntimeState&&) = default;
  RuntimeState& operator=(RuntimeState&&) = default;
  // What the window's frames left goes first, before the GPU objects, the text engine and the
  // model it was made with.
  ~RuntimeState() {
    drag.reset();
    render_cache.reset();
  }

  // Main window.
  std::string title;           // the application's window title, which also names the window's
                               // accessibility root
  bool titulo_propio = false;  // `title` is the one the application gave for its model
  // Something has held the focus: the window opened with its first focusable node focused,
  // as a desktop window does, or the user put it elsewhere first.
  bool foco_de_apertura = false;
  std::unique_ptr<AdaptadorAccesible> accesible;
  // GPU and text.
  std::unique_ptr<PilaGpu> gpu;
  // The stack's device is still being made on its own thread: `terminar_pila` finishes it.
  bool gpu_pendiente = false;
  std::unique_ptr<dravel_text::Typesetter> typesetter;
  // The model; empty only while `update` runs.
  ModelBox model;
  // Frame.
  std::unique_ptr<dravel_layout::LayoutTree> layout_main;
  std::unique_ptr<dravel_layout::LayoutTree> layout_overlay;
  std::optional<Mounted> previous_mount;
  std::optional<dravel_layout::ComputedLayout> spare_layout;
  std::unique_ptr<EstadoCuadro> cuadro;
  std::optional<dravel_compositor::render::retenido::RetainedLayout> retained_layout;
  dravel_compositor::render::memo::MemoRegistry memo;
  dravel_compositor::anim::AnimRegistry anims;
  dravel_compositor::anim::SizeAnimRegistry size_anims;
  dravel_compositor::hero::HeroRegistry heroes;
  dravel_compositor::ripple::RippleRegistry ripples;
  // The scroll areas' offsets, and the focus key last brought into view in them.
  dravel_compositor::scroll::ScrollRegistry scrolls;
  std::optional<uint64_t> focus_revealed;
  dravel_compositor::render::cache::RepaintCache repaint_cache;
  std::optional<dravel_compositor::sugerencia::DetectorBoundaries> detector;
  // The scene of the last full frame (`scene`) is presented again while nothing changes.
  std::optional<ResumenCuadro> ultimo_cuadro;
  std::optional<HuellaGuardada> huella;
  uint32_t acquire_fallos = 0;
  // The over-layer pass: the fingerprint of what the scratch holds, and for its diagnostics
  // the last over-layer scene's stream fingerprints and path coordinates.
  std::optional<uint64_t> huella_over;
  std::array<uint64_t, 6> tramos_over{};
  std::vector<float> coords_over;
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
  // Other input.
  std::optional<std::pair<float, float>> pending_wheel;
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
// teclado.cc (keys and focus), secundaria.cc (secondary windows) and rebuild.cc (a lost
// device); full frames are redraw.cc's.
// Finishes a GPU stack whose device the resume started on a thread of its own: the device,
// the window's surface, the renderer and the passes. A failure ends the program, as it does
// at the resume, but for a surface that cannot be made because the window is gone: that sets
// `ventana_ida` and answers false, and the caller ends the loop as a close does. Nothing
// (true) when the stack is complete.
bool terminar_pila(RuntimeState& s);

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
  // The six steps of a dispatch on a state that exists.
  void despachar(RuntimeState& state, Message message,
                 std::source_location lugar = std::source_location::current());
  // Wheel travel in lines at the pointer: zoom with Ctrl over a zoomable node, else scroll.
  void process_wheel(RuntimeState& state, float dx, float dy);
  // A wheel event of the main window: converted to lines by the wheel policy, then applied
  // or kept for the next full frame.
  void wheel_event(RuntimeState& state, const window_event::MouseWheel& wheel);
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
  // A key of the main window: probe, repeat bookkeeping, Tab traversal (the new focus
  // scrolled into view), the keys of a focus row, Enter and Space on the focused node, copy (the
  // selection, else the focused node's copy text), then `on_key`; a page or end key that `on_key`
  // leaves alone scrolls the area around the focus.
  void handle_keyboard_input(RuntimeState& state, const window_event::KeyboardInput& key);
  // The main window lost the keyboard: a drag ends without a drop and the key repeat stops.
  void focus_lost(RuntimeState& state);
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
  Instant ahora() const;

  AppBridge& app_;
  Servicios& servicios_;
};

// The toolkit's key for a key of the shell.
dravel_entrada::Key tecla_de_ventana(const ShellKey& key);

}  // namespace dravel_ui
