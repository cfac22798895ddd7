#include <base/try.h>
#include <marlit_core/estado.h>

#include <string_view>
#include <utility>

namespace marlit_core {
namespace {

namespace compact = format::compact;

// The one writer of the state's layout, over stored entries and over the log's alike:
// `campos` gives an entry's index, previous hash, payload and signature, in that order.
template <typename Entrada, typename Campos>
void escribir_campos(compact::Writer& writer, const Semilla& semilla, std::string_view libro,
                     const Clave& genesis, const std::vector<Entrada>& entradas, Campos&& campos) {
  writer.raw(semilla);
  writer.text(libro);
  writer.raw(genesis);
  writer.sequence(entradas, [&](compact::Writer& w, const Entrada& entrada) {
    const auto& [seq, prev, datos, firma] = campos(entrada);
    w.u64(seq);
    w.raw(prev);
    w.bytes(datos);
    w.raw(firma);
  });
}

compact::Result<EntradaPersistida> leer_entrada(compact::Reader& reader) {
  EntradaPersistida entrada;
  entrada.seq = TRY(reader.u64());
  entrada.prev = TRY(reader.raw<32>());
  entrada.datos = TRY(reader.bytes());
  entrada.firma = TRY(reader.raw<64>());
  return entrada;
}

}  // namespace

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

void EstadoRegistro::escribir(compact::Writer& writer) const {
  escribir_campos(writer, semilla, libro, genesis, entradas, [](const EntradaPersistida& e) {
    return std::tie(e.seq, e.prev, e.datos, e.firma);
  });
}

compact::Result<EstadoRegistro> EstadoRegistro::leer(compact::Reader& reader) {
  EstadoRegistro estado;
  estado.semilla = TRY(reader.raw<32>());
  estado.libro = TRY(reader.text());
  estado.genesis = TRY(reader.raw<32>());
  estado.entradas = TRY(reader.sequence(leer_entrada));
  return estado;
}

std::expected<base::Bytes, Error> EstadoRegistro::serializar() const {
  if (!compact::is_utf8(libro)) return std::unexpected(Error::EstadoSerializacion);
  compact::Writer writer;
  escribir(writer);
  return std::move(writer).finish();
}

std::expected<EstadoRegistro, Error> EstadoRegistro::deserializar(base::ByteView bytes) {
  return TRY_OR(compact::decode(bytes, leer), Error::EstadoCorrupto);
}

std::optional<base::Bytes> codificar_estado(const Semilla& semilla, const Registro& registro) {
  if (!compact::is_utf8(registro.libro)) return std::nullopt;
  compact::Writer writer;
  escribir_campos(
      writer, semilla, registro.libro, registro.log.autor, registro.log.entradas,
      [](const EntradaFirmada& e) { return std::tie(e.indice, e.prev, e.carga, e.firma); });
  return std::move(writer).finish();
}

}  // namespace marlit_core
