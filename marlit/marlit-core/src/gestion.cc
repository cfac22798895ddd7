#include <marlit_core/gestion.h>

#include <algorithm>

namespace marlit_core::gestion {
namespace {

void u64_le(format::cable::Hasher& hasher, uint64_t value) {
  uint8_t bytes[8];
  base::put_le(bytes, value);
  hasher.update(bytes);
}

// Each signature is valid when `verificar` accepts it under its own guardian key.
template <typename Verificar>
umbral::Recuento tally(const Hash& hash, std::span<const FirmaGuardian> firmas,
                       std::span<const Clave> guardianes, Verificar&& verificar) {
  return umbral::evaluar<FirmaGuardian, Clave>(
      firmas,
      [&](const FirmaGuardian& firma) {
        return std::pair<Clave, bool>(firma.guardian, verificar(firma, hash));
      },
      std::optional<std::span<const Clave>>(guardianes));
}

}  // namespace

Hash Gestion::canonico() const {
  format::cable::Hasher hasher;
  u64_le(hasher, epoca);
  u64_le(hasher, static_cast<uint64_t>(umbral));
  u64_le(hasher, momento);
  for (const Clave& guardian : guardianes) hasher.update(guardian);
  const uint8_t presente = llave_cadena ? 0x01 : 0x00;
  hasher.update({&presente, 1});
  if (llave_cadena) hasher.update(*llave_cadena);
  return hasher.finalize();
}

bool Gestion::valida() const {
  if (guardianes.empty() || umbral == 0 || umbral > guardianes.size()) return false;
  std::vector<Clave> ordenados = guardianes;
  std::sort(ordenados.begin(), ordenados.end());
  return std::adjacent_find(ordenados.begin(), ordenados.end()) == ordenados.end();
}

Traspaso Traspaso::firmar(Gestion gestion, std::span<const Par> pares) {
  std::vector<FirmaGuardian> firmas = firmar_guardianes(gestion.canonico(), pares);
  return {std::move(gestion), std::move(firmas)};
}

bool Traspaso::autorizado_por(std::span<const Clave> guardianes, uint32_t umbral) const {
  return umbral_alcanzado(gestion.canonico(), firmas, guardianes, umbral);
}

umbral::Recuento Traspaso::verdicto(std::span<const Clave> guardianes) const {
  return verdicto_umbral(gestion.canonico(), firmas, guardianes);
}

Autorizantes autorizantes_de(const std::optional<Gestion>& previa, const Gestion& nueva) {
  const Gestion& quien = previa ? *previa : nueva;
  return {quien.guardianes, quien.umbral};
}

umbral::Recuento verdicto_umbral(const Hash& hash, std::span<const FirmaGuardian> firmas,
                                 std::span<const Clave> guardianes) {
  return tally(hash, firmas, guardianes, [](const FirmaGuardian& firma, const Hash& h) {
    return verificar_hash(firma.guardian, h, firma.firma);
  });
}

bool umbral_alcanzado(const Hash& hash, std::span<const FirmaGuardian> firmas,
                      std::span<const Clave> guardianes, uint32_t umbral) {
  return verdicto_umbral(hash, firmas, guardianes).distintas >= umbral;
}

bool umbral_alcanzado(const Hash& hash, std::span<const FirmaGuardian> firmas,
                      std::span<const Clave> guardianes, uint32_t umbral,
                      crypto::Verifier& verificador) {
  const auto recuento =
      tally(hash, firmas, guardianes, [&](const FirmaGuardian& firma, const Hash& h) {
        return verificador.verify(firma.guardian, h, firma.firma).has_value();
      });
  return recuento.distintas >= umbral;
}

std::vector<FirmaGuardian> firmar_guardianes(const Hash& hash, std::span<const Par> pares) {
  std::vector<FirmaGuardian> firmas;
  firmas.reserve(pares.size());
  for (const Par& par : pares) firmas.push_back({par.public_key(), firmar_hash(par, hash)});
  return firmas;
}

}  // namespace marlit_core::gestion
