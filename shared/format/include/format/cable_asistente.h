// The messages exchanged with an assistant over a wire: a query with its context, a
// proposed action with a score, or an error, each under a 64-bit id. They use the compact
// encoding, with a 32-bit float as its four IEEE 754 bytes, little-endian; failures are
// the compact encoding's own errors.
//
// Every type is a value; functions are pure and thread-safe.
#pragma once

#include <base/bytes.h>
#include <format/campos.h>
#include <format/compact.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace format::cable {

struct Contexto {
  std::vector<std::string> textos;
  std::optional<base::ByteArray<32>> referencia_a;
  std::optional<base::ByteArray<32>> referencia_b;

  using Campos =
      compact::Campos<&Contexto::textos, &Contexto::referencia_a, &Contexto::referencia_b>;

  bool operator==(const Contexto&) const = default;
};

struct AccionPropuesta {
  // The variants carry no default member initialisers, which would keep the variant from
  // being default-constructible inside this still-incomplete class; value-initialise them.
  struct LanzarApp {
    uint32_t numero;
    using Campos = compact::Campos<&LanzarApp::numero>;
    bool operator==(const LanzarApp&) const = default;
  };
  struct InstalarApp {
    base::ByteArray<32> objeto;  // a content address
    using Campos = compact::Campos<&InstalarApp::objeto>;
    bool operator==(const InstalarApp&) const = default;
  };
  struct CambiarConfiguracion {
    base::ByteArray<32> objeto;
    using Campos = compact::Campos<&CambiarConfiguracion::objeto>;
    bool operator==(const CambiarConfiguracion&) const = default;
  };
  struct Notar {
    std::string texto;
    using Campos = compact::Campos<&Notar::texto>;
    bool operator==(const Notar&) const = default;
  };

  // Variant indices 0 to 3 on the wire, in this order.
  std::variant<LanzarApp, InstalarApp, CambiarConfiguracion, Notar> variante;

  using Campos = compact::Campos<&AccionPropuesta::variante>;

  bool operator==(const AccionPropuesta&) const = default;
};

struct MensajeAsistente {
  struct Consulta {
    uint64_t id = 0;
    std::string texto;
    Contexto contexto;
    using Campos = compact::Campos<&Consulta::id, &Consulta::texto, &Consulta::contexto>;
    bool operator==(const Consulta&) const = default;
  };
  struct Propuesta {
    uint64_t id = 0;
    AccionPropuesta accion;
    std::string texto;
    float valor = 0;
    using Campos =
        compact::Campos<&Propuesta::id, &Propuesta::accion, &Propuesta::texto, &Propuesta::valor>;
    bool operator==(const Propuesta&) const = default;
  };
  struct Error {
    uint64_t id = 0;
    std::string texto;
    using Campos = compact::Campos<&Error::id, &Error::texto>;
    bool operator==(const Error&) const = default;
  };

  // Variant indices 0 to 2 on the wire, in this order.
  std::variant<Consulta, Propuesta, Error> variante;

  // The id every variant begins with.
  uint64_t id() const;

  // Refuses, as BadUtf8, a text that is not UTF-8, which could not be read back.
  compact::Result<base::Bytes> serializar() const;
  static compact::Result<MensajeAsistente> deserializar(base::ByteView bytes);

  using Campos = compact::Campos<&MensajeAsistente::variante>;

  bool operator==(const MensajeAsistente&) const = default;
};

}  // namespace format::cable
