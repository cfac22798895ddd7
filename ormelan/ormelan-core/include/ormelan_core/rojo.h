// The error of the whole assembly domain (calls, live assemblies and minutes), and the
// community's custom against which a call is judged.
//
// Plain values; safe to share between threads.
#pragma once

#include <kelmo_core/identity.h>

#include <cstdint>
#include <optional>
#include <string>

namespace ormelan_core {

struct RojoAsamblea {
  enum class Kind : uint8_t {
    ConvocanteAjeno,
    ConstitucionAjena,
    ConvocatoriaSinFirma,
    SinAntelacion,
    ConvocatoriaInvalida,
    SinQuorum,
    PuntoFueraDeOrden,
    PuntoNoDecide,
    PropuestaHuerfana,
    ActaSinUmbral,
    ActaAdulterada,
  };

  Kind kind = Kind::ConvocatoriaInvalida;
  // The convener of `ConvocanteAjeno`.
  kelmo_core::IdentityId identidad;
  // The agenda key of `PuntoFueraDeOrden` and `PuntoNoDecide`.
  std::string punto;
  // The two numbers of the counting variants: (antelacion, minima) of `SinAntelacion`,
  // (asistieron, quorum) of `SinQuorum` and (firmaron, umbral) of `ActaSinUmbral`.
  uint64_t valor = 0;
  uint64_t limite = 0;

  static RojoAsamblea of(Kind kind) { return {.kind = kind}; }
  static RojoAsamblea convocante_ajeno(const kelmo_core::IdentityId& convocante) {
    return {.kind = Kind::ConvocanteAjeno, .identidad = convocante};
  }
  static RojoAsamblea sin_antelacion(uint64_t antelacion, uint64_t minima) {
    return {.kind = Kind::SinAntelacion, .valor = antelacion, .limite = minima};
  }
  static RojoAsamblea sin_quorum(uint64_t asistieron, uint64_t quorum) {
    return {.kind = Kind::SinQuorum, .valor = asistieron, .limite = quorum};
  }
  static RojoAsamblea punto_fuera_de_orden(std::string punto) {
    return {.kind = Kind::PuntoFueraDeOrden, .punto = std::move(punto)};
  }
  static RojoAsamblea punto_no_decide(std::string punto) {
    return {.kind = Kind::PuntoNoDecide, .punto = std::move(punto)};
  }
  static RojoAsamblea acta_sin_umbral(uint64_t firmaron, uint64_t umbral) {
    return {.kind = Kind::ActaSinUmbral, .valor = firmaron, .limite = umbral};
  }

  // The text shown to members.
  std::string display() const;
  // The variant's name with its fields, as `SinQuorum { asistieron: 2, quorum: 3 }`.
  std::string debug() const;

  friend bool operator==(const RojoAsamblea&, const RojoAsamblea&) = default;
};

// The community's custom, passed when a call is verified and never stored.
struct Costumbre {
  std::optional<uint64_t> quorum_minimo;  // absent: no floor
  uint64_t antelacion_minima = 0;         // seconds between issue and start
};

}  // namespace ormelan_core
