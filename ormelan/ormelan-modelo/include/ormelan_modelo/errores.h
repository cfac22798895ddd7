// Why an action of the model did nothing: a refusal of the model's own (`Rechazo`, named by its
// `Motivo` and worded by one table of texts), or the error of a step the action took, passed on
// as that step tells it. `display()` is the text the application shows as its notice, exactly;
// a caller that decides on an error reads its kind, one that only shows it reads the text.
//
// Plain values; safe to share between threads.
#pragma once

#include <ormelan_core/rojo.h>
#include <ormelan_libro/libro.h>
#include <ormelan_store/almacen.h>

#include <concepts>
#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

namespace ormelan_app::modelo {

// The model's own refusals, each with one text in the table of errores.cc.
enum class Motivo : uint8_t {
  // The assembly in course has minutes (its file exists, whether or not it decodes): they fixed
  // the presences and the tally, so it takes no more of either.
  CerradaPresencia,
  CerradaVoto,
  CerradaApertura,
  // What the screen showed the member who acts (`Visto`) is no longer what the folder holds.
  OtraAsamblea,
  SinAsambleaVista,
  OtraPropuesta,
  OtraActa,
  // A vote: an item without deliberation, a choice past the three directions, a ballot the
  // tally would not count, since the member's first stands, and a sealed vote over an envelope
  // of the member's that the screen did not show.
  SinPropuestaTodavia,
  SinSentido,
  YaVotoAMano,
  YaVotoEnSobre,
  YaVotoSinAbrir,
  // Opening one's envelope, and the names of the envelope files.
  SobreIlegible,
  SinSobre,
  SobreCorrupto,
  PuntoSinPropuesta,
  AManoAlzada,
  SinDeposito,
  SobreAjeno,
  ClaveSinNombre,
  AliasSinNombre,
  // Closing, signing and entering the minutes.
  YaTieneActa,
  SinActaQueFirmar,
  YaFirmo,
  ActaEnElLibro,  // signing minutes the book holds
  SinActaCerrada,
  YaAsentada,  // entering minutes the book holds
  // Signing or entering minutes whose entry lies at or past the one where the book's chain
  // breaks: the screens tell them so, not as minutes in the book.
  ActaEnLibroRoto,
  LibroRoto,
  // A book that forked, and one shorter than what its witness saw: no act enters either.
  LibroBifurcado,
  LibroCorto,
  // A book's state missing where the folder shows it had one: lost, not a book to open.
  LibroPerdido,
  // Signing minutes the content store keeps as entered while the book lacks them, or while the
  // book lacks what the folder shows and cannot tell whether they are among it.
  FirmaSinLibro,
  // Entering minutes into another community's book, or beside another book's witness file.
  LibroAjeno,
  // Entering minutes as an act the book would refuse once entered (its official holds no
  // delegation for it, or one expired or revoked at its time): the entry is not made.
  EntradaRechazada,
  // An act dated now, earlier than the latest head anchored in the book, which the replay
  // would refuse: this computer's clock is behind, or an earlier act was entered with a clock
  // ahead; its text says both.
  RelojAtrasado,
  TestigoSinRelectura,  // heads that would not read back as written
  // The member who acts: a roll that cannot be used, a seed that acts for nobody.
  PadronInutil,
  SemillaAjena,
};

// A refusal of the model's own: why, and the values its text names.
struct Rechazo {
  Motivo motivo = Motivo::OtraAsamblea;
  std::string alias = {};                          // {alias}: the member, between « »
  std::string clave = {};                          // {clave}: the agenda item's key, between « »
  std::optional<ormelan_store::Id> asamblea = {};  // {asamblea}: its first 12 hex digits
  // {valor}: the choice given, the entry where a chain breaks; {firmas}: a count of signatures
  // with its noun; {cuenta}: a direction (`ormelan_core::Sentido`) as a ballot counts it;
  // {hora}: a time, to the second, and {hora_limite} the time `limite` names.
  uint64_t valor = 0;
  uint64_t limite = 0;       // {limite}: the threshold, or a time
  std::string archivo = {};  // {archivo}: a file's path, from the error or the read that met it
  std::string causa = {};    // {causa}: why, in the words of the step that found it
  std::string camino = {};   // {camino}: the way on, in the words of the notice that gives it
  // {aviso}: the window's notice of the file behind the refusal (`avisos.h`), so that a file
  // is told one way wherever it is met.
  std::string aviso = {};

  std::string display() const;

  friend bool operator==(const Rechazo&, const Rechazo&) = default;
};

// Why an action did nothing: the model's refusal, or the error of a step, as it is: a store's
// read or write, the assembly's rules (closing), the book's (entering), the bridge to the
// book's keys, the system's random source.
struct ErrorAccion {
  using Valor = std::variant<Rechazo, ormelan_store::ErrorArchivo, ormelan_store::ErrorEscritura,
                             ormelan_core::RojoAsamblea, ormelan_libro::ErrorLibro,
                             marlit_kelmo::ErrorPuente, std::error_code>;

  // From any of them, so that a step's error passes on through `TRY` unchanged.
  template <typename Error>
  requires(!std::same_as<std::remove_cvref_t<Error>, ErrorAccion>) &&
      std::constructible_from<Valor, Error&&> ErrorAccion(Error&& error)
      : valor(std::forward<Error>(error)) {}

  // The model's refusal; null for a step's error.
  const Rechazo* rechazo() const { return std::get_if<Rechazo>(&valor); }

  std::string display() const;

  friend bool operator==(const ErrorAccion&, const ErrorAccion&) = default;
  friend std::ostream& operator<<(std::ostream& os, const ErrorAccion& e) {
    return os << e.display();
  }

  Valor valor;
};

using Hecho = std::expected<void, ErrorAccion>;

}  // namespace ormelan_app::modelo
