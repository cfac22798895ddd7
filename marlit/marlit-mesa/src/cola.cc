#include <base/texto.h>
#include <base/try.h>
#include <marlit_mesa/cola.h>

namespace marlit_mesa::cola {
namespace {

std::optional<uint64_t> decimal(std::string_view pieza) {
  if (pieza.empty()) return std::nullopt;
  uint64_t valor = 0;
  for (char c : pieza) {
    if (c < '0' || c > '9') return std::nullopt;
    if (__builtin_mul_overflow(valor, 10u, &valor) ||
        __builtin_add_overflow(valor, static_cast<uint64_t>(c - '0'), &valor))
      return std::nullopt;
  }
  return valor;
}

}  // namespace

marlit_core::tipos::Acto acto_simple(std::string_view libro, std::string_view tipo,
                                     const Hash& contenido, uint64_t momento,
                                     std::vector<Hash> referencias) {
  return {std::string(libro),     std::string(tipo), contenido,   momento,
          std::move(referencias), std::nullopt,      std::nullopt};
}

std::expected<std::vector<Hash>, Error> parse_refs(const fork_proof::LogFirmado& log,
                                                   std::string_view texto) {
  std::vector<Hash> hashes;
  while (true) {
    const size_t coma = texto.find(',');
    const std::string_view pieza = base::texto::recortar(texto.substr(0, coma));
    if (!pieza.empty()) {
      const auto seq = decimal(pieza);
      if (!seq)
        return std::unexpected(Error::con_dato(Error::Tipo::RefNoEsSeq, std::string(pieza)));
      if (*seq >= log.entradas.size())
        return std::unexpected(Error::con_numero(Error::Tipo::RefFueraDelLog, *seq));
      hashes.push_back(log.entradas[*seq].hash());
    }
    if (coma == std::string_view::npos) break;
    texto.remove_prefix(coma + 1);
  }
  return hashes;
}

std::vector<ActoRow> cola_de(const fork_proof::LogFirmado& log) { return cola_de_con(log, {}); }

std::vector<ActoRow> cola_de_con(const fork_proof::LogFirmado& log, const Consulta& consulta) {
  std::vector<ActoRow> filas;
  for (size_t i = 0; i < log.entradas.size(); ++i) {
    auto carga = marlit_core::tipos::Carga::deserializar(log.entradas[i].carga);
    if (!carga) continue;
    auto* asentado = std::get_if<marlit_core::tipos::ActoAsentado>(&carga->valor);
    if (!asentado) continue;
    marlit_core::tipos::Acto& acto = asentado->acto;
    std::optional<std::string> texto = consulta ? consulta(acto.contenido) : std::nullopt;
    filas.push_back(
        {i, std::move(acto.tipo), acto.momento, acto.contenido, std::move(texto).value_or("")});
  }
  return filas;
}

}  // namespace marlit_mesa::cola
