#include <base/try.h>
#include <marlit_core/estado.h>

#include <string_view>
#include <utility>

namespace marlit_core {

namespace compact = format::compact;

EstadoRegistro EstadoRegistro::desde_registro(const Semilla& semilla, const Registro& registro) {
  EstadoRegistro estado{semilla, registro.libro, registro.log.autor, {}};
  estado.entradas.reserve(registro.log.entradas.size());
  for (const auto& entrada : registro.log.entradas)
    estado.entradas.push_back({entrada.indice, entrada.prev, entrada.carga, entrada.firma});
  return estado;
}

std::vector<EntradaFirmada> entradas_firmadas(std::vector<EntradaPersistida> entradas) {
  std::vector<EntradaFirmada> firmadas;
  firmadas.reserve(entradas.size());
  for (EntradaPersistida& entrada : entradas)
    firmadas.push_back({entrada.seq, entrada.prev, std::move(entrada.datos), entrada.firma});
  return firmadas;
}

std::expected<Registro, Error> EstadoRegistro::reconstruir() const& {
  return Registro::desde_entradas(libro, genesis, semilla, entradas_firmadas(entradas));
}

std::expected<Registro, Error> EstadoRegistro::reconstruir() && {
  return Registro::desde_entradas(std::move(libro), genesis, semilla,
                                  entradas_firmadas(std::move(entradas)));
}

std::expected<base::Bytes, Error> EstadoRegistro::serializar() const {
  return TRY_OR(compact::serializar_utf8(*this), Error::EstadoSerializacion);
}

std::expected<EstadoRegistro, Error> EstadoRegistro::deserializar(base::ByteView bytes) {
  return TRY_OR(compact::deserializar<EstadoRegistro>(bytes), Error::EstadoCorrupto);
}

std::optional<base::Bytes> serializar_estado(const Semilla& semilla, const Registro& registro) {
  // The state's fields in their order, taken from the registry itself: a log entry's compact
  // form is a stored entry's, so the payloads are written without being copied first.
  compact::Writer writer;
  compact::escribir(writer, semilla);
  compact::escribir(writer, registro.libro);
  compact::escribir(writer, registro.log.autor);
  compact::escribir(writer, registro.log.entradas);
  if (!writer.textos_utf8()) return std::nullopt;
  return std::move(writer).finish();
}

}  // namespace marlit_core
