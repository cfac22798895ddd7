#include <base/fatal.h>
#include <marlit_core/registro.h>

namespace marlit_core {
namespace {

// Encoding a payload held in memory fails only on a text that is not UTF-8; such an entry
// could never be read back, so nothing is appended.
base::Bytes serializar_carga(const tipos::Carga& carga) {
  auto bytes = carga.serializar();
  if (!bytes) base::fatal("marlit: carga serializa");
  return std::move(*bytes);
}

std::vector<Hash> hashes_de(const LogFirmado& log, uint64_t cuantas) {
  const size_t n = static_cast<size_t>(std::min<uint64_t>(cuantas, log.entradas.size()));
  std::vector<Hash> hashes;
  hashes.reserve(n);
  for (size_t i = 0; i < n; ++i) hashes.push_back(log.entradas[i].hash());
  return hashes;
}

}  // namespace

std::vector<Clave> linaje_de_llaves(const LogFirmado& log) {
  std::vector<Clave> linaje = {log.autor};
  for (const EntradaFirmada& entrada : log.entradas) {
    auto carga = tipos::Carga::deserializar(entrada.carga);
    if (!carga) continue;
    if (const auto* traspaso = std::get_if<gestion::Traspaso>(&carga->valor)) {
      if (traspaso->gestion.llave_cadena) linaje.push_back(*traspaso->gestion.llave_cadena);
    }
  }
  return linaje;
}

Clave llave_vigente_del_log(const LogFirmado& log) { return linaje_de_llaves(log).back(); }

Registro Registro::nuevo(std::string libro, const Semilla& semilla) {
  Par par = par_desde_semilla(semilla);
  LogFirmado log{par.public_key(), {}};
  return Registro{std::move(libro), std::move(log), std::move(par)};
}

std::expected<Registro, Error> Registro::desde_entradas(std::string libro, const Clave& genesis,
                                                        const Semilla& semilla,
                                                        std::vector<EntradaFirmada> entradas) {
  return desde_entradas_con_par(std::move(libro), genesis, par_desde_semilla(semilla),
                                std::move(entradas));
}

std::expected<Registro, Error> Registro::desde_entradas_con_par(
    std::string libro, const Clave& genesis, Par par, std::vector<EntradaFirmada> entradas) {
  LogFirmado log{genesis, std::move(entradas)};
  if (llave_vigente_del_log(log) != par.public_key()) return std::unexpected(Error::SemillaAjena);
  return Registro{std::move(libro), std::move(log), std::move(par)};
}

uint64_t Registro::anexar_bytes(base::Bytes carga) {
  const uint64_t indice = log.entradas.size();
  const Hash prev = log.cabeza();
  const Hash resumen = EntradaFirmada::resumen(indice, prev, carga);
  log.entradas.push_back({indice, prev, std::move(carga), firmar_hash(par, resumen)});
  return indice;
}

uint64_t Registro::anexar(const tipos::Carga& carga) {
  return anexar_bytes(serializar_carga(carga));
}

uint64_t Registro::asentar(const Par& funcionario, tipos::Acto acto) {
  const Firma firma = firmar_hash(funcionario, acto.canonico());
  return anexar({tipos::ActoAsentado{std::move(acto), funcionario.public_key(), firma}});
}

uint64_t Registro::delegar(const Clave& funcionario, uint64_t desde, uint64_t hasta) {
  return anexar({tipos::Delegacion{funcionario, libro, desde, hasta, {}}});
}

uint64_t Registro::delegar_autorizada(tipos::Delegacion delegacion) {
  return anexar({std::move(delegacion)});
}

uint64_t Registro::traspasar(gestion::Traspaso traspaso) { return anexar({std::move(traspaso)}); }

std::expected<uint64_t, Error> Registro::traspasar_rotando(gestion::Traspaso traspaso,
                                                           const Semilla& semilla) {
  return traspasar_rotando_a(std::move(traspaso), par_desde_semilla(semilla));
}

std::expected<uint64_t, Error> Registro::traspasar_rotando_a(gestion::Traspaso traspaso,
                                                             Par entrante) {
  const auto& declarada = traspaso.gestion.llave_cadena;
  if (!declarada || *declarada != entrante.public_key())
    return std::unexpected(Error::TraspasoSinLlaveEntrante);
  const uint64_t posicion = traspasar(std::move(traspaso));
  par = std::move(entrante);
  return posicion;
}

uint64_t Registro::gestion_genesis(std::vector<Clave> guardianes, uint32_t umbral, uint64_t momento,
                                   std::span<const Par> firmantes) {
  gestion::Gestion gestion{0, std::move(guardianes), umbral, momento, std::nullopt};
  return traspasar(gestion::Traspaso::firmar(std::move(gestion), firmantes));
}

std::optional<gestion::Gestion> Registro::gestion_vigente() const {
  for (auto entrada = log.entradas.rbegin(); entrada != log.entradas.rend(); ++entrada) {
    auto carga = tipos::Carga::deserializar(entrada->carga);
    if (!carga) continue;
    if (auto* traspaso = std::get_if<gestion::Traspaso>(&carga->valor))
      return std::move(traspaso->gestion);
  }
  return std::nullopt;
}

tipos::Cabeza Registro::anclar(uint64_t momento) const {
  const std::vector<Hash> hashes = hashes_de(log, log.entradas.size());
  tipos::Cabeza cabeza{
      libro, hashes.size(), merkle::raiz_merkle(hashes), log.cabeza(), momento, par.public_key(),
      {}};
  cabeza.firma = firmar_hash(par, cabeza.canonico());
  return cabeza;
}

std::optional<tipos::Constancia> Registro::constancia(uint64_t seq,
                                                      const tipos::Cabeza& cabeza) const {
  if (seq >= cabeza.tamano || cabeza.tamano > log.entradas.size()) return std::nullopt;
  const std::vector<Hash> hashes = hashes_de(log, cabeza.tamano);
  auto prueba = merkle::prueba_inclusion(hashes, seq);
  if (!prueba) return std::nullopt;
  return tipos::Constancia{libro, seq, hashes[seq], std::move(*prueba), cabeza};
}

fork_proof::testigo::Checkpoint Registro::checkpoint() const {
  return {log.autor, log.entradas.size(), log.cabeza()};
}

std::vector<base::Bytes> Registro::cargas() const {
  std::vector<base::Bytes> cargas;
  cargas.reserve(log.entradas.size());
  for (const EntradaFirmada& entrada : log.entradas) cargas.push_back(entrada.carga);
  return cargas;
}

EmisorConstancias::EmisorConstancias(const Registro& registro, tipos::Cabeza cabeza)
    : libro_(registro.libro),
      cabeza_(std::move(cabeza)),
      cubre_el_log_(cabeza_.tamano <= registro.log.entradas.size()),
      hashes_(cubre_el_log_ ? hashes_de(registro.log, cabeza_.tamano) : std::vector<Hash>()),
      arbol_(hashes_) {}

std::optional<tipos::Constancia> EmisorConstancias::constancia(uint64_t seq) const {
  if (!cubre_el_log_ || seq >= cabeza_.tamano) return std::nullopt;
  auto prueba = arbol_.prueba(seq);
  if (!prueba) return std::nullopt;
  return tipos::Constancia{libro_, seq, hashes_[seq], std::move(*prueba), cabeza_};
}

namespace compromiso {

Hash comprometer(base::ByteView bytes, const Hash& sal) {
  format::cable::Hasher hasher;
  hasher.update(sal);
  hasher.update(bytes);
  return hasher.finalize();
}

bool abrir(const Hash& compromiso, base::ByteView bytes, const Hash& sal) {
  return comprometer(bytes, sal) == compromiso;
}

}  // namespace compromiso

}  // namespace marlit_core
