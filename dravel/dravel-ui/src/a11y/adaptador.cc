#include "adaptador.h"

#include <dravel_atk/puente.h>
#include <errno.h>

#include "a11y/arbol.h"
#include "eventloop/cuadro.h"
#include "origen_x11.h"

namespace dravel_ui {
namespace a11y {
namespace {

AccionAccesible accion_de(dravel_atk::Accion accion) {
  switch (accion) {
    case dravel_atk::Accion::Click:
      return AccionAccesible::Click;
    case dravel_atk::Accion::Focus:
      return AccionAccesible::Focus;
    case dravel_atk::Accion::Collapse:
      return AccionAccesible::Collapse;
    case dravel_atk::Accion::Expand:
      return AccionAccesible::Expand;
    case dravel_atk::Accion::ScrollIntoView:
      return AccionAccesible::ScrollIntoView;
  }
  return AccionAccesible::Otra;
}

// The runtime's one accessibility tree.
constexpr std::uint64_t kTreeId = 0;

class AdaptadorAtk final : public AdaptadorAccesible {
 public:
  AdaptadorAtk(Window& window, EventLoopProxy proxy, const std::string& titulo)
      : window_(window),
        puente_({program_invocation_short_name, titulo, /*empezar_al_crear=*/false},
                {[proxy] { proxy.send_event(user_event::Accessibility{InitialTreeRequested{}}); },
                 [proxy](dravel_atk::PeticionAccion p) {
                   proxy.send_event(user_event::Accessibility{
                       ActionRequested{accion_de(p.accion), p.target, std::move(p.data)}});
                 },
                 [proxy] { proxy.send_event(user_event::Accessibility{Deactivated{}}); }}) {}

  // The bridge starts once the first frame is shown: its libraries then load while nothing
  // waits for them.
  void publicar(const RenderCache* cache, std::optional<uint64_t> foco, const std::string& titulo,
                dravel_text::Typesetter& typesetter) override {
    puente_.empezar();
    if (!cache || !puente_.activo()) return;
    const X11Handles x11 = window_.x11_handles();
    if (const auto origen = origen_x11(x11.display, x11.window)) {
      puente_.poner_origen(origen->first, origen->second);
    }
    puente_.actualizar_si_activo([&] {
      const auto& nodes = cache->mounted.nodes;
      std::optional<size_t> focused;
      if (foco) {
        for (size_t i = 0; i < nodes.size() && !focused; ++i) {
          if (nodes[i].focus_key == foco) focused = i;
        }
      }
      // The window's extents, in which a reader's review keeps what it reads.
      const PhysicalSize tamano = window_.inner_size();
      const dravel_atk::Bounds ventana{0.0, 0.0, static_cast<double>(tamano.width),
                                       static_cast<double>(tamano.height)};
      return build_tree(nodes, cache->layout, focused, titulo, kTreeId, ids_.asignar(nodes),
                        ventana, &typesetter);
    });
  }

  // An action names the node it was aimed at by its identifier, which no other node ever
  // takes: the node is looked for in the frame there is now, and when it is gone the action
  // is refused rather than given to whatever holds its place.
  std::optional<Message> accion_externa(const RenderCache* cache, AccionAccesible accion,
                                        uint64_t target) override {
    if (!cache || target < kBaseExterna) return std::nullopt;
    const auto& nodes = cache->mounted.nodes;
    const NodeId portador = (target - kBaseExterna) / kPasoExterno;
    const NodeId k = (target - kBaseExterna) % kPasoExterno;
    ids_.asignar(nodes);
    const std::optional<size_t> i = ids_.indice(portador);
    if (!i) return std::nullopt;
    return a11y::accion_externa(nodes, cache->layout,
                                kBaseExterna + static_cast<NodeId>(*i) * kPasoExterno + k, accion);
  }

  std::optional<size_t> mounted_idx_for(const RenderCache* cache, uint64_t target) override {
    if (!cache) return std::nullopt;
    ids_.asignar(cache->mounted.nodes);
    return ids_.indice(target);
  }

  bool tecla_para_lectores(const window_event::KeyboardInput& e,
                           const std::function<void()>& publicar_arbol) override {
    // Only a key the X server reported can be told to a reader: its listeners match keysyms
    // and keycodes.
    if (!e.nativa) return false;
    dravel_atk::Tecla tecla;
    tecla.pulsada = e.state == dravel_entrada::KeyState::Pressed;
    tecla.estado = e.nativa->estado;
    tecla.keysym = e.nativa->keysym;
    tecla.keycode = e.nativa->keycode;
    tecla.tiempo = e.nativa->tiempo;
    tecla.texto = e.text && !e.text->empty() ? *e.text : e.nativa->nombre;
    return puente_.tecla_para_lectores(tecla, publicar_arbol);
  }

  void ventana_activa(bool activa) override { puente_.ventana_activa(activa); }

  std::optional<Message> accion_propia(const RenderCache* cache, size_t node,
                                       AccionAccesible accion) override {
    if (!cache) return std::nullopt;
    return a11y::accion_propia(cache->mounted.nodes, cache->layout, node, accion);
  }

 private:
  Window& window_;
  dravel_atk::Puente puente_;
  Identidades ids_;
};

}  // namespace

std::unique_ptr<AdaptadorAccesible> crear_adaptador_atk(Window& window, EventLoopProxy proxy,
                                                        const std::string& titulo) {
  return std::make_unique<AdaptadorAtk>(window, std::move(proxy), titulo);
}

}  // namespace a11y
}  // namespace dravel_ui
