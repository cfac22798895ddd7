// The event loop's user events: what other threads (background jobs, the platform's
// accessibility threads) and the runtime itself post to the UI thread.
//
// The toolkit is compiled once for every application, so an application message travels in
// the view layer's `Message` box; the runtime opens it with the application's type.
//
// Thread-safety: plain values that may move between threads; the reply of `PickFile` may be
// answered and awaited from different threads.
#pragma once

#include <dravel_compositor/message.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace dravel_ui {

using dravel_compositor::Message;

// What the platform's accessibility asks of a node.
enum class AccionAccesible : uint8_t { Click, Focus, Collapse, Expand, Otra };

namespace a11y {
struct InitialTreeRequested {};
struct ActionRequested {
  AccionAccesible accion = AccionAccesible::Otra;
  uint64_t target = 0;
  std::optional<std::string> data;
};
struct Deactivated {};
}  // namespace a11y
using EventoAccesible =
    std::variant<a11y::InitialTreeRequested, a11y::ActionRequested, a11y::Deactivated>;

// A one-shot reply channel carrying an optional file path.
class RespuestaRuta {
 public:
  struct Estado {
    std::mutex mutex;
    std::condition_variable listo;
    bool respondida = false;
    std::optional<std::string> ruta;
  };
  // The sending end and the receiving end share one state.
  static std::pair<RespuestaRuta, std::shared_ptr<Estado>> crear();
  // Answers once; later answers are ignored.
  void responder(std::optional<std::string> ruta) const;
  // Waits for the answer on the receiving end.
  static std::optional<std::string> esperar(Estado& estado);

 private:
  explicit RespuestaRuta(std::shared_ptr<Estado> estado) : estado_(std::move(estado)) {}
  std::shared_ptr<Estado> estado_;
};

namespace user_event {
struct Message {
  dravel_compositor::Message mensaje;
};
struct Exit {};
struct OpenWindow {
  std::string title;
  uint64_t key = 0;
  uint32_t width = 0;  // logical pixels
  uint32_t height = 0;
};
struct CloseWindow {
  uint64_t key = 0;
};
struct SetMinimized {
  bool minimizada = false;
};
struct SetFullscreen {
  bool pantalla_completa = false;
};
struct Wake {};
struct Accessibility {
  EventoAccesible evento;
};
struct FileDrop {
  std::string ruta;
};
struct PickFile {
  RespuestaRuta respuesta;
};
}  // namespace user_event

using UserEvent =
    std::variant<user_event::Message, user_event::Exit, user_event::OpenWindow,
                 user_event::CloseWindow, user_event::SetMinimized, user_event::SetFullscreen,
                 user_event::Wake, user_event::Accessibility, user_event::FileDrop,
                 user_event::PickFile>;

}  // namespace dravel_ui
