// Why an operation of the registry desk failed: a kind and what its text names. `display`
// gives the text a person reads; the core's errors pass up through the desk as they are.
//
// Plain values; safe from any thread.
#pragma once

#include <archivo/archivo.h>
#include <marlit_core/error.h>
#include <marlit_core/llaves.h>

#include <cstdint>
#include <string>

namespace marlit_mesa {

struct Error {
  enum class Tipo : uint8_t {
    Registro,              // the registry's core refused: `registro`
    Archivo,               // a file could not be read or locked: `archivo`, with its path
    Escritura,             // a file could not be written: the cause of `archivo` alone
    SinRegistro,           // no state file could be read in the folder `dato`
    FueraDelCas,           // the content `hash` is not in the desk's store
    CasCorrupto,           // the bytes filed under `hash` do not give it
    NombreInvalido,        // the official's name `dato` is not one path component
    SemillaInvalida,       // an official's seed file that does not hold 32 bytes
    SinLlave,              // there is no seed file for the official `dato`
    RefNoEsSeq,            // the piece `dato` of a list of references is not a position
    RefFueraDelLog,        // the reference `numero` is beyond the log
    TokenInvalido,         // a token that is not padded URL-safe base64
    ReporteSerializacion,  // a report with a text that is not UTF-8
    ReporteIlegible,       // bytes that are not a report
    Qr,                    // the QR symbol or its image could not be made: the text `dato`
  };

  Tipo tipo;
  marlit_core::Error registro{};
  archivo::Error archivo;
  std::string dato;
  uint64_t numero = 0;
  marlit_core::Hash hash{};

  Error(marlit_core::Error registro) : tipo(Tipo::Registro), registro(registro) {}
  explicit Error(Tipo tipo) : tipo(tipo) {}
  static Error con_archivo(Tipo tipo, archivo::Error archivo);
  static Error con_dato(Tipo tipo, std::string dato);
  static Error con_numero(Tipo tipo, uint64_t numero);
  static Error con_hash(Tipo tipo, const marlit_core::Hash& hash);

  friend bool operator==(const Error&, const Error&) = default;
};

std::string display(const Error& error);

}  // namespace marlit_mesa
