#include <fmt/format.h>
#include <kelmo_ayllu/constitucion.h>
#include <kelmo_core/canonical.h>

#include <algorithm>

namespace kelmo_ayllu {

namespace canonical = kelmo_core::canonical;
using format::compact::Result;

namespace {

constexpr std::string_view kTag = "kelmo-ayllu-constitucion";
constexpr uint8_t kFormVersion = 0x01;

// A failed threshold check becomes the library's `Multifirma`.
std::expected<umbral::Recuento, AylluError> as_ayllu(
    std::expected<umbral::Recuento, MultiSigError> checked) {
  if (!checked) return std::unexpected(AylluError::multisig(checked.error()));
  return *checked;
}

bool contains(std::span<const IdentityId> ids, const IdentityId& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

std::string AylluError::display() const {
  switch (kind) {
    case Kind::MembresiaVacia:
      return "la membresía del ayllu no puede ser vacía";
    case Kind::MiembroDuplicado:
      return "membresía con identidades duplicadas";
    case Kind::UmbralFueraDeRango:
      return fmt::format("umbral {} fuera de rango para {} miembros (debe ser 1..={})", umbral,
                         miembros, miembros);
    case Kind::TarifaSinTrabajo:
      return "una tarifa no declara su trabajo (predicado vacío)";
    case Kind::TarifaDuplicada:
      return "dos tarifas para el mismo trabajo";
    case Kind::TurnoSinTrabajo:
      return "un turno no declara su trabajo (predicado vacío)";
    case Kind::ResponsableAjeno:
      return fmt::format("el responsable {} de un turno no es miembro del ayllu",
                         identidad.display());
    case Kind::TurnoDuplicado:
      return "dos turnos para el mismo (trabajo, época)";
    case Kind::NoEsGenesis:
      return "se esperaba la constitución génesis (versión 0 sin prev)";
    case Kind::FirmanteAjeno:
      return fmt::format("firmante {} ajeno a la membresía declarada", identidad.display());
    case Kind::FaltaFirmaFundador:
      return fmt::format("falta la firma del fundador {}", identidad.display());
    case Kind::EnlaceRoto:
      return "enlace de enmienda roto: version/prev/comunidad no encadenan con la constitución "
             "previa";
    case Kind::UmbralInalcanzable:
      return fmt::format("umbral {} inalcanzable: sólo {} miembros vigentes tras las revocaciones",
                         umbral, miembros);
    case Kind::Multifirma:
      return multifirma.display();
  }
  return "";
}

base::Bytes Constitucion::canonical_bytes() const {
  base::Bytes out;
  out.reserve(90 + 8 + 32 * miembros.size() + 16);
  canonical::put_tag(out, kTag);
  out.push_back(kFormVersion);
  canonical::put_raw(out, comunidad.bytes());
  canonical::put_u64(out, version);
  canonical::put_u64(out, umbral);
  canonical::put_u64(out, umbral_enmienda);
  canonical::put_u64(out, marca);
  canonical::put_optional(out, prev);
  canonical::put_u64(out, miembros.size());
  for (const IdentityId& miembro : miembros) canonical::put_raw(out, miembro.bytes());
  canonical::put_u64(out, tarifas.size());
  for (const Tarifa& tarifa : tarifas) {
    canonical::put_text(out, tarifa.trabajo);
    canonical::put_text(out, tarifa.texto);
    canonical::put_u64(out, tarifa.valor);
  }
  canonical::put_u64(out, turnos.size());
  for (const Turno& turno : turnos) {
    canonical::put_text(out, turno.trabajo);
    canonical::put_u64(out, turno.epoca);
    canonical::put_raw(out, turno.responsable.bytes());
  }
  return out;
}

format::cable::Hash Constitucion::sello() const { return format::cable::hash(canonical_bytes()); }

std::expected<void, AylluError> Constitucion::validar() const {
  using Kind = AylluError::Kind;
  if (miembros.empty()) return std::unexpected(AylluError::of(Kind::MembresiaVacia));
  for (size_t i = 0; i < miembros.size(); ++i) {
    for (size_t j = i + 1; j < miembros.size(); ++j) {
      if (miembros[i] == miembros[j])
        return std::unexpected(AylluError::of(Kind::MiembroDuplicado));
    }
  }
  const uint64_t count = miembros.size();
  for (uint64_t threshold : {umbral, umbral_enmienda}) {
    if (threshold < 1 || threshold > count)
      return std::unexpected(AylluError::umbral_fuera_de_rango(threshold, count));
  }
  for (size_t i = 0; i < tarifas.size(); ++i) {
    if (tarifas[i].trabajo.empty()) return std::unexpected(AylluError::of(Kind::TarifaSinTrabajo));
    for (size_t j = i + 1; j < tarifas.size(); ++j) {
      if (tarifas[j].trabajo == tarifas[i].trabajo)
        return std::unexpected(AylluError::of(Kind::TarifaDuplicada));
    }
  }
  for (size_t i = 0; i < turnos.size(); ++i) {
    const Turno& turno = turnos[i];
    if (turno.trabajo.empty()) return std::unexpected(AylluError::of(Kind::TurnoSinTrabajo));
    if (!contains(miembros, turno.responsable))
      return std::unexpected(AylluError::with_identity(Kind::ResponsableAjeno, turno.responsable));
    for (size_t j = i + 1; j < turnos.size(); ++j) {
      if (turnos[j].trabajo == turno.trabajo && turnos[j].epoca == turno.epoca)
        return std::unexpected(AylluError::of(Kind::TurnoDuplicado));
    }
  }
  return {};
}

const Tarifa* Constitucion::tarifa_de(std::string_view trabajo) const {
  for (const Tarifa& tarifa : tarifas) {
    if (tarifa.trabajo == trabajo) return &tarifa;
  }
  return nullptr;
}

const Turno* Constitucion::turno_de(std::string_view trabajo, uint64_t epoca) const {
  for (const Turno& turno : turnos) {
    if (turno.trabajo == trabajo && turno.epoca == epoca) return &turno;
  }
  return nullptr;
}

std::expected<ActaConstitucional, AylluError> ActaConstitucional::sellar(
    Constitucion constitucion, std::span<const Keypair> keypairs) {
  using Kind = AylluError::Kind;
  TRY(constitucion.validar());
  if (constitucion.version != 0 || constitucion.prev)
    return std::unexpected(AylluError::of(Kind::NoEsGenesis));
  for (const Keypair& keypair : keypairs) {
    if (!contains(constitucion.miembros, keypair.identity_id()))
      return std::unexpected(AylluError::with_identity(Kind::FirmanteAjeno, keypair.identity_id()));
  }
  for (const IdentityId& miembro : constitucion.miembros) {
    const bool signs = std::any_of(keypairs.begin(), keypairs.end(), [&](const Keypair& keypair) {
      return keypair.identity_id() == miembro;
    });
    if (!signs)
      return std::unexpected(AylluError::with_identity(Kind::FaltaFirmaFundador, miembro));
  }
  const format::cable::Hash seal = constitucion.sello();
  return ActaConstitucional{std::move(constitucion), MultiSignature::create(keypairs, seal)};
}

std::expected<umbral::Recuento, AylluError> ActaConstitucional::verificar() const {
  TRY(constitucion.validar());
  if (constitucion.version != 0 || constitucion.prev)
    return std::unexpected(AylluError::of(AylluError::Kind::NoEsGenesis));
  // A genesis needs every founder, whatever its own threshold says.
  return as_ayllu(firmas.verify_threshold_in(constitucion.sello(), constitucion.miembros.size(),
                                             constitucion.miembros));
}

namespace {

// The previous version's amendment threshold judges an amendment. A threshold below 1
// would let an amendment with no valid signature through, so it judges nothing.
std::expected<void, AylluError> usable_amendment_threshold(const Constitucion& previa) {
  if (previa.umbral_enmienda < 1) {
    return std::unexpected(
        AylluError::umbral_fuera_de_rango(previa.umbral_enmienda, previa.miembros.size()));
  }
  return {};
}

}  // namespace

std::expected<ActaConstitucional, AylluError> ActaConstitucional::enmendar(
    Constitucion propuesta, std::span<const Keypair> keypairs) const {
  const Constitucion& previa = constitucion;
  propuesta.version = previa.version + 1;
  propuesta.prev = previa.sello();
  propuesta.comunidad = previa.comunidad;
  TRY(propuesta.validar());
  TRY(usable_amendment_threshold(previa));
  const format::cable::Hash seal = propuesta.sello();
  MultiSignature signatures = MultiSignature::create(keypairs, seal);
  TRY(as_ayllu(signatures.verify_threshold_in(seal, previa.umbral_enmienda, previa.miembros)));
  return ActaConstitucional{std::move(propuesta), std::move(signatures)};
}

std::expected<umbral::Recuento, AylluError> ActaConstitucional::verificar_enmienda(
    const Constitucion& previa) const {
  TRY(constitucion.validar());
  const bool chained = constitucion.version == previa.version + 1 && constitucion.prev &&
                       *constitucion.prev == previa.sello() &&
                       constitucion.comunidad == previa.comunidad;
  if (!chained) return std::unexpected(AylluError::of(AylluError::Kind::EnlaceRoto));
  TRY(usable_amendment_threshold(previa));
  return as_ayllu(
      firmas.verify_threshold_in(constitucion.sello(), previa.umbral_enmienda, previa.miembros));
}

base::Bytes ActaConstitucional::serializar() const { return format::compact::serializar(*this); }

Result<ActaConstitucional> ActaConstitucional::deserializar(base::ByteView bytes) {
  return format::compact::deserializar<ActaConstitucional>(bytes);
}

MultiSignature firmar_como_ayllu(std::span<const Keypair> keypairs, base::ByteView message) {
  return MultiSignature::create(keypairs, message);
}

std::expected<umbral::Recuento, AylluError> verificar_firma_del_ayllu(
    const Constitucion& constitucion, base::ByteView message, const MultiSignature& firmas,
    std::span<const IdentityId> revocados) {
  TRY(constitucion.validar());
  std::vector<IdentityId> vigentes;
  vigentes.reserve(constitucion.miembros.size());
  for (const IdentityId& miembro : constitucion.miembros) {
    if (!contains(revocados, miembro)) vigentes.push_back(miembro);
  }
  if (vigentes.size() < constitucion.umbral) {
    return std::unexpected(AylluError::umbral_inalcanzable(constitucion.umbral, vigentes.size()));
  }
  return as_ayllu(firmas.verify_threshold_in(message, constitucion.umbral, vigentes));
}

}  // namespace kelmo_ayllu
