// The input machine every window's pointer and keys go through, over what every window
// holds (`EstadoVentana`): what a left press starts (a fling, a positional drag with its
// click, a plain drag, or a click), what a pointer move does to the drag or the hover, the
// drag a release ends with its drop, what the wheel scrolls and which key event a key makes.
// It decides once for the main and the secondary windows and hands back what follows; each
// window applies it by its own policy: the main window holds clicks to their release, gives
// the hover its enter and leave messages and springs drop targets, a secondary window sends
// a click at once and renders again after each change.
//
// Thread-safety: the UI thread only.
#pragma once

#include <dravel_entrada/tecla.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "dravel_ui/servicios.h"
#include "runtime.h"

namespace dravel_ui::eventloop::input {

class MaquinaDeEntrada {
 public:
  explicit MaquinaDeEntrada(EstadoVentana& ventana) : v_(ventana) {}

  // What a left press at `punto` starts on the node the window's click test finds. A press
  // that calls the node's positional click handler calls it here, before the drag starts.
  struct Pulsacion {
    enum class Tipo : uint8_t { Lanzado, Posicional, Llano, Clic };
    Tipo tipo = Tipo::Clic;
    std::optional<DragState> drag;  // the drag the press starts, for `empezar`
    std::optional<Message> clic;    // the click the press makes
    bool con_carga = false;         // the node carries a drop payload
  };
  // None when the window has no render cache or no node takes the press.
  std::optional<Pulsacion> pulsar(std::pair<double, double> punto) const;
  // The press's drag becomes the window's.
  void empezar(Pulsacion& pulsacion);

  // A pointer move to (x, y) during the window's drag: its travel since the last move,
  // reported to the drag's handler.
  std::optional<Message> arrastrar(double x, double y, Instant now);
  // A pointer move to (x, y) with no drag: the node under the pointer when the hover
  // changed, which the window then holds; none when it stayed or there is no render cache.
  std::optional<std::optional<size_t>> hover(float x, float y);

  // The drag a release at (x, y) ends, taken from the window, with the drop target's message
  // for its payload on the main tree of `cache` (none without one). The end message is asked
  // for with `fin` once the drop is dispatched.
  struct Suelta {
    DragState drag;
    std::optional<Message> caida;
  };
  std::optional<Suelta> soltar(float x, float y, const RenderCache* cache);
  static std::optional<Message> fin(const DragState& drag, Instant now);

  // The wheel's travel (dx, dy) in lines at (x, y) through the chain of scroll areas under
  // the pointer: the messages of the application's scrollers; the runtime's own areas move
  // their offsets and send nothing. Empty without a render cache.
  std::vector<Message> rueda(const CadenasDeScroll& cadenas, float x, float y, float dx,
                             float dy) const;

  // The window's modifiers once `key` is taken: the window system's own word on them when the
  // key came with it (`KeyboardInput::nativa`), so that a modifier whose release never came
  // does not outlive the next key, and the window's as they stand otherwise.
  void modificadores_de(const window_event::KeyboardInput& key);
  // The toolkit's key event for a key of the window, with the window's modifiers.
  dravel_entrada::KeyEvent tecla(const window_event::KeyboardInput& key) const;

 private:
  EstadoVentana& v_;
};

}  // namespace dravel_ui::eventloop::input
