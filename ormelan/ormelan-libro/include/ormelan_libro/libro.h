// The community's book of minutes: a registry named "asamblea" into which closed and
// signed minutes enter as acts of type "acta-asamblea". Entering minutes, whether the book
// already holds them, their bytes for the content store, the certificate of an entered act,
// and the opening of a new book under the community's governance.
//
// Pure functions over the values given; the book is changed in place through the one
// reference its caller holds.
#pragma once

#include <base/bytes.h>
#include <kelmo_ayllu/constitucion.h>
#include <kelmo_core/identity.h>
#include <marlit_core/registro.h>
#include <marlit_kelmo/puente.h>
#include <ormelan_core/acta.h>
#include <ormelan_core/rojo.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace ormelan_libro {

inline constexpr std::string_view kLibro = "asamblea";
inline constexpr std::string_view kTipoActa = "acta-asamblea";

// Minutes that have no encoding for the content store: "ormelan-libro :: el acta no
// serializa".
struct SinCodificacion {
  std::string display() const;

  friend bool operator==(const SinCodificacion&, const SinCodificacion&) = default;
};

// Minutes refused (`Rojo`), a bridge failure while opening (`Puente`) or minutes without an
// encoding; shown as the text of the value carried.
struct ErrorLibro {
  std::variant<ormelan_core::RojoAsamblea, marlit_kelmo::ErrorPuente, SinCodificacion> valor;

  std::string display() const;

  friend bool operator==(const ErrorLibro&, const ErrorLibro&) = default;
};

// Verifies the minutes against the constitution's threshold and enters them, signed by
// the official; returns the new entry's number. The book is unchanged on failure.
std::expected<uint64_t, ErrorLibro> asentar_acta(marlit_core::Registro& libro,
                                                 const marlit_core::Par& funcionario,
                                                 const ormelan_core::ActaAsamblea& acta,
                                                 const kelmo_ayllu::Constitucion& constitucion,
                                                 std::span<const kelmo_core::IdentityId> revocados,
                                                 uint64_t momento);

// Whether some entry of the book is an entered act whose content is that of these minutes
// (`sello_asentado`), whatever its kind or its book's name.
bool asentada(const marlit_core::Registro& libro, const ormelan_core::ActaAsamblea& acta);
// The number of the first such entry; none when the book holds no entry of these minutes.
std::optional<uint64_t> entrada_del_acta(const marlit_core::Registro& libro,
                                         const ormelan_core::ActaAsamblea& acta);

// The compact encoding of the whole signed minutes, as the content store keeps them, or
// `SinCodificacion`.
std::expected<base::Bytes, ErrorLibro> cuerpo_para_cas(const ormelan_core::ActaAsamblea& acta);

// The inclusion certificate of entry `seq` under `cabeza`; none when the entry is not
// below the head's size.
std::optional<marlit_core::tipos::Constancia> constancia_de_acta(
    const marlit_core::Registro& libro, uint64_t seq, const marlit_core::tipos::Cabeza& cabeza);

// The content of the act that enters the minutes: the seal of their body.
format::cable::Hash sello_asentado(const ormelan_core::ActaAsamblea& acta);

// A new book whose chain key comes from `semilla`, holding the handover to the community's
// governance signed by `firmantes`, and then, for each member, a delegation for the book
// "asamblea" over every instant, signed by the same key pairs, so that minutes entered by
// any member replay green once the signers reach the community's threshold.
std::expected<marlit_core::Registro, ErrorLibro> abrir_libro(
    const base::ByteArray<32>& semilla, const kelmo_ayllu::Constitucion& constitucion,
    std::span<const kelmo_core::Identity> padron, std::span<const kelmo_core::Keypair> firmantes,
    uint64_t momento);

}  // namespace ormelan_libro
