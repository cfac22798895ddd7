#include "ormelan_app/msg.h"

#include <format/compact.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <type_traits>

namespace ormelan_app {

namespace {

// Fixed for good: focus keys must not change from one run to the next either.
constexpr uint64_t kSemillaFoco = 0x6f726d656c616e31;

// The member's own ballots the screen showed are left out: the line that takes a vote
// button's place once the vote is in keeps the key of the button pressed, which the vote itself
// changed.
void escribir(format::compact::Writer& w, const modelo::Visto& visto) {
  const auto hash = [](auto& w, const base::ByteArray<32>& h) { w.raw(h); };
  w.optional(visto.asamblea, hash);
  w.optional(visto.propuesta, hash);
  w.optional(visto.acta, hash);
}

void escribir(format::compact::Writer& w, const Msg& mensaje) {
  w.variant(static_cast<uint32_t>(mensaje.index()));
  std::visit(
      [&](const auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, msg::Mostrar>) {
          w.u8(static_cast<uint8_t>(m.vista));
        } else if constexpr (std::is_same_v<M, msg::ElegirActa>) {
          w.u64(m.numero);
        } else if constexpr (std::is_same_v<M, msg::ElegirYo>) {
          w.text(m.alias);
        } else if constexpr (std::is_same_v<M, msg::Asistir> || std::is_same_v<M, msg::Firmar> ||
                             std::is_same_v<M, msg::Asentar>) {
          w.text(m.alias);
          escribir(w, m.visto);
        } else if constexpr (std::is_same_v<M, msg::Votar>) {
          w.text(m.alias);
          w.text(m.clave);
          w.u8(m.eleccion);
          escribir(w, m.visto);
        } else if constexpr (std::is_same_v<M, msg::AbrirSobre>) {
          w.text(m.alias);
          w.text(m.clave);
          escribir(w, m.visto);
        } else if constexpr (std::is_same_v<M, msg::Cerrar>) {
          escribir(w, m.visto);
        } else if constexpr (std::is_same_v<M, msg::Hecho>) {
          const auto texto = [](auto& w, const std::string& e) { w.text(e); };
          w.optional(m.error, texto);
          w.optional(m.de, texto);
        }
      },
      mensaje);
}

}  // namespace

uint64_t clave_de_foco(const Msg& mensaje) {
  format::compact::Writer w;
  escribir(w, mensaje);
  const base::Bytes& bytes = w.data();
  return XXH3_64bits_withSeed(bytes.data(), bytes.size(), kSemillaFoco);
}

}  // namespace ormelan_app
