#include <fork_proof/monotonico.h>
#include <fork_proof/testigo.h>

#include <algorithm>

#include "tramos.h"

namespace fork_proof::testigo {

Veredicto Testigo::observar_log(const LogFirmado& observado) {
  auto held = logs_.find(observado.autor);
  if (held == logs_.end()) {
    if (auto verified = observado.verificar(); !verified)
      return veredicto::Invalido{.fallo = verified.error()};
    logs_.emplace(observado.autor, observado);
    return veredicto::Nuevo{};
  }

  // Every held log verified from the zero root when it was accepted. Entries of the
  // observed log identical to held ones at the same positions therefore verify as well,
  // and have the same digests, so verification and fork detection start after them: a
  // publish that only appends costs the new entries, not the whole log again.
  const LogFirmado& anterior = held->second;
  const size_t common = std::min(anterior.entradas.size(), observado.entradas.size());
  size_t prefix = 0;
  while (prefix < common && anterior.entradas[prefix] == observado.entradas[prefix]) ++prefix;
  const Hash running = prefix == 0 ? Hash{} : observado.entradas[prefix - 1].hash();
  if (auto verified = verificar_tramo(observado, prefix, running); !verified)
    return veredicto::Invalido{.fallo = verified.error()};

  if (auto prueba = detectar_fork_desde(anterior, observado, prefix))
    return veredicto::Fork{.prueba = std::move(*prueba)};
  if (anterior.entradas.size() >= observado.entradas.size()) return veredicto::SinNovedad{};
  const uint64_t nuevas = observado.entradas.size() - anterior.entradas.size();
  if (prefix == anterior.entradas.size()) {
    // The held log is a prefix of the observed one, byte for byte: copying the new
    // entries gives the same copy of the observed log.
    held->second.entradas.insert(held->second.entradas.end(),
                                 observado.entradas.begin() + static_cast<ptrdiff_t>(prefix),
                                 observado.entradas.end());
  } else {
    held->second = observado;
  }
  return veredicto::Extendido{.nuevas = nuevas};
}

VeredictoSello Testigo::observar_sello(const SelloEpoca& observado) {
  if (!monotonico::verificar_sello(observado)) return veredicto_sello::FirmaInvalida{};
  auto held = sellos_.find(observado.autor);
  if (held == sellos_.end()) {
    sellos_.emplace(observado.autor, observado);
    return veredicto_sello::Nuevo{};
  }
  SelloEpoca& anterior = held->second;
  if (anterior == observado) return veredicto_sello::SinNovedad{};

  const uint64_t delta =
      observado.gastado > anterior.gastado ? observado.gastado - anterior.gastado : 0;
  const monotonico::CotejoSello cotejo =
      monotonico::cotejar_sello(anterior, observado, observado.autor);
  return std::visit(
      [&](const auto& resultado) -> VeredictoSello {
        using T = std::decay_t<decltype(resultado)>;
        if constexpr (std::is_same_v<T, monotonico::cotejo_sello::Avanza>) {
          anterior = observado;
          return veredicto_sello::Avanza{.delta = delta};
        } else if constexpr (std::is_same_v<T, monotonico::cotejo_sello::AvanzaSinEslabon>) {
          anterior = observado;
          return veredicto_sello::AvanzaSinEslabon{.delta = delta};
        } else if constexpr (std::is_same_v<T, monotonico::cotejo_sello::Retrocede>) {
          return resultado;
        } else if constexpr (std::is_same_v<T, monotonico::cotejo_sello::Fork>) {
          return resultado;
        } else {
          return veredicto_sello::FirmaInvalida{};
        }
      },
      cotejo);
}

std::optional<Checkpoint> Testigo::checkpoint(const PublicKey& autor) const {
  const LogFirmado* held = log(autor);
  if (!held) return std::nullopt;
  return Checkpoint{.autor = autor, .entradas = held->entradas.size(), .cabeza = held->cabeza()};
}

Cotejo Testigo::cotejar(const Checkpoint& checkpoint) const {
  const LogFirmado* held = log(checkpoint.autor);
  if (!held) return Cotejo::Desconocido;
  if (checkpoint.entradas == 0)
    return checkpoint.cabeza == Hash{} ? Cotejo::Coincide : Cotejo::Difiere;
  if (checkpoint.entradas > held->entradas.size()) return Cotejo::Adelantado;
  return held->entradas[checkpoint.entradas - 1].hash() == checkpoint.cabeza ? Cotejo::Coincide
                                                                             : Cotejo::Difiere;
}

const LogFirmado* Testigo::log(const PublicKey& autor) const {
  auto found = logs_.find(autor);
  return found == logs_.end() ? nullptr : &found->second;
}

const SelloEpoca* Testigo::sello(const PublicKey& autor) const {
  auto found = sellos_.find(autor);
  return found == sellos_.end() ? nullptr : &found->second;
}

}  // namespace fork_proof::testigo
