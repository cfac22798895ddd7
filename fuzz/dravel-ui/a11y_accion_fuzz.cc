// Action requests, as any process on the session bus may send them, against a mounted
// sample screen: the target id (8 bytes, little-endian), the action (1 byte) and whatever
// data follows, which is ignored. Never a crash; a message only for an id that names a node.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "a11y/arbol.h"
#include "muestra.h"

namespace {

using namespace dravel_ui;
using namespace dravel_ui::a11y;

const muestra::Montado& pantalla() {
  static const auto montado = muestra::montar(muestra::pantalla(6));
  return *montado;
}

bool nombra_un_nodo(const muestra::Montado& m, NodeId id) {
  if (id >= kBaseExterna) {
    const NodeId carrier = (id - kBaseExterna) / kPasoExterno;
    const NodeId k = (id - kBaseExterna) % kPasoExterno;
    return carrier < m.nodes.size() && m.nodes[carrier].accessible_subtree &&
           k < m.nodes[carrier].accessible_subtree->nodes.size();
  }
  const auto index = mounted_idx_for(id);
  return index && *index < m.nodes.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  NodeId id = 0;
  std::memcpy(&id, data, sizeof id);
  const auto accion = static_cast<AccionAccesible>(data[8] % 6);
  const ActionRequested peticion{accion, id,
                                 std::string(reinterpret_cast<const char*>(data + 9), size - 9)};
  const muestra::Montado& m = pantalla();
  // The runtime's routing: external ids first, then mounted ones for press, expand and
  // collapse (focus only moves the runtime's focus).
  std::optional<Message> message;
  if (peticion.target >= kBaseExterna) {
    message = accion_externa(m.nodes, m.layout, peticion.target, peticion.accion);
  } else if (const auto index = mounted_idx_for(peticion.target);
             index && *index < m.nodes.size()) {
    message = accion_propia(m.nodes, m.layout, *index, peticion.accion);
  }
  if (message && !nombra_un_nodo(m, peticion.target)) __builtin_trap();
  return 0;
}
