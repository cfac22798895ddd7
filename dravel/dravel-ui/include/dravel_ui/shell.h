// The window and event-loop shell, as the runtime sees it: windows, the events of the loop
// and the loop itself. The real shell is SDL on X11 (`src/shell/sdl.h`); tests drive the runtime
// with fakes of these interfaces.
//
// A loop calls its handler, on the UI thread, once per event: the resume (at start), window
// events, user events (one per wake-up of the UI thread), and the moment before it waits. How
// it then waits is what the handler last asked through `ActiveLoop::set_control_flow`.
//
// Thread-safety: everything here belongs to the UI thread, except the loop's proxy.
#pragma once

#include <dravel_entrada/tecla.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "dravel_ui/canal.h"
#include "dravel_ui/error.h"
#include "dravel_ui/user_event.h"

namespace dravel_ui {

using Instant = std::chrono::steady_clock::time_point;
using WindowId = uint64_t;

struct LogicalSize {
  double width = 0.0;
  double height = 0.0;
};
struct PhysicalSize {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

struct WindowAttributes {
  std::string title;
  LogicalSize inner_size{800.0, 600.0};
  bool transparent = false;
  bool visible = true;
};

// What the GPU layer needs to make a Vulkan surface for a window of the X server.
struct X11Handles {
  void* display = nullptr;  // the Xlib Display*
  unsigned long window = 0;
};

// The cursor kinds, in order: default, pointer, text, crosshair, move, grab, grabbing,
// not-allowed, copy, no-drop, wait, progress, help, col-resize, row-resize, ew-resize,
// ns-resize, nesw-resize, nwse-resize, zoom-in, zoom-out.
inline constexpr uint8_t kCursorKinds = 21;

class Window {
 public:
  virtual ~Window() = default;
  virtual WindowId id() const = 0;
  virtual void set_visible(bool visible) = 0;
  virtual bool is_visible() const = 0;
  virtual void request_redraw() = 0;
  virtual void set_minimized(bool minimized) = 0;
  // Borderless full screen on the window's monitor, or back to a normal window.
  virtual void set_fullscreen(bool fullscreen) = 0;
  // Brings a visible window that is not minimised to the foreground.
  virtual void focus() = 0;
  virtual PhysicalSize inner_size() const = 0;
  virtual double scale_factor() const = 0;
  // One of the `kCursorKinds` kinds; others are ignored.
  virtual void set_cursor(uint8_t kind) = 0;
  virtual X11Handles x11_handles() const = 0;
  // Whether the window is now borderless full screen.
  virtual bool is_fullscreen() const { return false; }
  // Tells the windowing system that a present of this window follows.
  virtual void pre_present_notify() {}
  // The title the window system shows (and assistive technology reads).
  virtual void set_title(const std::string&) {}
  // Whether the window still exists on the window system: false once something outside
  // destroyed it (another client, a window manager that went away). Asked of the window
  // system itself, so that it holds before the loop has read the destruction's event.
  virtual bool exists() const { return true; }
};

// A key as the shell reports it, before the runtime maps it to the toolkit's key.
using ShellKey = dravel_entrada::Key;

namespace window_event {
struct CloseRequested {};
struct RedrawRequested {};
struct Resized {
  PhysicalSize size;
};
struct ScaleFactorChanged {
  double scale = 1.0;
};
struct CursorMoved {
  double x = 0.0;  // physical pixels in the window
  double y = 0.0;
};
struct CursorLeft {};
enum class Button : uint8_t { Left, Right, Middle, Other };
struct MouseInput {
  Button button = Button::Left;
  bool pressed = false;
};
// Wheel travel: line steps, or pixels from a precise device. Positive values move the
// content right and down.
struct LineDelta {
  float dx = 0.0f;
  float dy = 0.0f;
};
struct PixelDelta {
  double px = 0.0;
  double py = 0.0;
};
struct MouseWheel {
  std::variant<LineDelta, PixelDelta> delta;
};
// The key as the X server reported it, which assistive technology's key listeners take, and
// the modifiers held once it is taken, by the event's own state: the modifiers held before it,
// with the key's own added by its press and taken off by its release.
struct TeclaNativa {
  uint32_t keysym = 0;
  uint16_t keycode = 0;
  uint32_t estado = 0;  // the X modifier mask
  uint32_t tiempo = 0;  // the X server's time, in milliseconds
  std::string nombre;   // the keysym's name ("Insert", "a")
  dravel_entrada::Modifiers modificadores;
  bool operator==(const TeclaNativa&) const = default;
};

// A key press carries the text it typed, when it typed any.
struct KeyboardInput {
  ShellKey key;
  std::optional<std::string> text;
  dravel_entrada::KeyState state = dravel_entrada::KeyState::Pressed;
  bool repeat = false;
  std::optional<TeclaNativa> nativa;  // absent when the shell does not know it
  bool operator==(const KeyboardInput&) const = default;
};
struct ModifiersChanged {
  dravel_entrada::Modifiers modifiers;
};
struct Focused {
  bool focused = false;
};
enum class TouchPhase : uint8_t { Started, Moved, Ended, Cancelled };
struct Touch {
  uint64_t id = 0;
  TouchPhase phase = TouchPhase::Started;
  double x = 0.0;
  double y = 0.0;
};
struct DroppedFile {
  std::string ruta;
};
enum class GesturePhase : uint8_t { Started, Changed, Ended, Cancelled };
// A touchpad pinch: the change of scale since the last event.
struct PinchGesture {
  GesturePhase phase = GesturePhase::Started;
  double delta = 0.0;
};
// A touchpad rotation: the change of angle since the last event, in degrees.
struct RotationGesture {
  GesturePhase phase = GesturePhase::Started;
  float delta = 0.0f;
};
}  // namespace window_event

using WindowEvent =
    std::variant<window_event::CloseRequested, window_event::RedrawRequested, window_event::Resized,
                 window_event::ScaleFactorChanged, window_event::CursorMoved,
                 window_event::CursorLeft, window_event::MouseInput, window_event::MouseWheel,
                 window_event::KeyboardInput, window_event::ModifiersChanged, window_event::Focused,
                 window_event::Touch, window_event::DroppedFile, window_event::PinchGesture,
                 window_event::RotationGesture>;

// How the loop waits after the moment before waiting.
struct ControlFlow {
  enum class Kind : uint8_t { Wait, Poll, WaitUntil };
  Kind kind = Kind::Wait;
  Instant deadline{};
  static ControlFlow wait() { return {}; }
  static ControlFlow poll() { return {Kind::Poll, {}}; }
  static ControlFlow wait_until(Instant deadline) { return {Kind::WaitUntil, deadline}; }
  bool operator==(const ControlFlow&) const = default;
};

// The running loop, as handed to the handler with every event.
class ActiveLoop {
 public:
  virtual ~ActiveLoop() = default;
  virtual std::expected<std::shared_ptr<Window>, ErrorShell> create_window(
      const WindowAttributes& attributes) = 0;
  virtual void exit() = 0;
  virtual void set_control_flow(ControlFlow flow) = 0;
};

class Handler {
 public:
  virtual ~Handler() = default;
  virtual void resumed(ActiveLoop& loop) = 0;
  virtual void suspended(ActiveLoop& loop) = 0;
  virtual void window_event(ActiveLoop& loop, WindowId window, WindowEvent event) = 0;
  virtual void user_event(ActiveLoop& loop, UserEvent event) = 0;
  virtual void about_to_wait(ActiveLoop& loop) = 0;
};

class EventLoop {
 public:
  virtual ~EventLoop() = default;
  // A proxy over the loop's user-event channel and its wake-up.
  virtual EventLoopProxy proxy() = 0;
  // Runs until the handler asks to exit; an error when the loop ended with an error.
  virtual std::expected<void, ErrorShell> run(Handler& handler) = 0;
};

}  // namespace dravel_ui
