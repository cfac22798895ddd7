#include <format/grafo.h>

#include <algorithm>
#include <numeric>
#include <utility>

namespace format::grafo {

namespace {

bool invariante_impar(const ValorConflictuado& valor) {
  return valor.lados.size() == valor.bases.size() + 1;
}

}  // namespace

std::string_view display(Error error) {
  switch (error) {
    case Error::ArbolSerializacion:
      return "arbol :: serializacion fallida";
    case Error::ArbolDeserializacion:
      return "arbol :: deserializacion fallida";
    case Error::ArbolVersion:
      return "arbol :: version de format desconocida";
    case Error::ConflictoSerializacion:
      return "conflicto :: serializacion fallida";
    case Error::ConflictoInvarianteImpar:
      return "conflicto :: invariante impar violado";
    case Error::ConflictoDeserializacion:
      return "conflicto :: deserializacion fallida";
    case Error::ConflictoVersion:
      return "conflicto :: version de format desconocida";
    case Error::CeldasSerializacion:
      return "celdas :: serializacion fallida";
    case Error::CeldasDeserializacion:
      return "celdas :: deserializacion fallida";
  }
  return "";
}

ValorConflictuado ValorConflictuado::de_tres(std::optional<TerminoConflicto> base,
                                             std::optional<TerminoConflicto> primero,
                                             std::optional<TerminoConflicto> segundo) {
  ValorConflictuado out;
  out.version = kVersionConflicto;
  out.lados = {primero, segundo};
  out.bases = {base};
  return out;
}

Result<base::Bytes> ValorConflictuado::serializar() const { return compact::serializar(*this); }

Result<ValorConflictuado> ValorConflictuado::deserializar(base::ByteView bytes) {
  ValorConflictuado out =
      TRY_OR(compact::deserializar<ValorConflictuado>(bytes), Error::ConflictoDeserializacion);
  if (out.version != kVersionConflicto) return std::unexpected(Error::ConflictoVersion);
  if (!invariante_impar(out)) return std::unexpected(Error::ConflictoInvarianteImpar);
  return out;
}

Result<base::Bytes> Arbol::serializar() const {
  return TRY_OR(compact::serializar_utf8(*this), Error::ArbolSerializacion);
}

Result<Arbol> Arbol::deserializar(base::ByteView bytes) {
  Arbol out = TRY_OR(compact::deserializar<Arbol>(bytes), Error::ArbolDeserializacion);
  if (out.version != kVersionArbol) return std::unexpected(Error::ArbolVersion);
  return out;
}

Result<tipos::Objeto> objeto_arbol(std::vector<EntradaArbol> entradas) {
  // A stable sort by name, done as a plain sort of positions with the position as the tie
  // break (std::stable_sort leans on a deprecated buffer helper in this standard library).
  // std::string compares as unsigned bytes, which is the order the tree promises: the
  // first differing byte decides, and a prefix comes first.
  std::vector<size_t> orden(entradas.size());
  std::iota(orden.begin(), orden.end(), size_t{0});
  std::sort(orden.begin(), orden.end(), [&entradas](size_t a, size_t b) {
    const int diferencia = entradas[a].nombre.compare(entradas[b].nombre);
    return diferencia != 0 ? diferencia < 0 : a < b;
  });
  // The tree is written straight from the sorted positions: version 1, then the entries,
  // exactly as Arbol::serializar would write them once sorted.
  compact::Writer writer;
  writer.u32(kVersionArbol);
  writer.length(entradas.size());
  tipos::Objeto out;
  out.enlaces.reserve(entradas.size());
  for (size_t posicion : orden) {
    compact::escribir(writer, entradas[posicion]);
    out.enlaces.push_back(entradas[posicion].hash);
  }
  // A name that is not UTF-8 would be written but could never be read back.
  if (!writer.textos_utf8()) return std::unexpected(Error::ArbolSerializacion);
  out.datos = std::move(writer).finish();
  return out;
}

Result<tipos::Objeto> objeto_conflicto(const ValorConflictuado& valor) {
  if (!invariante_impar(valor)) return std::unexpected(Error::ConflictoInvarianteImpar);
  tipos::Objeto out;
  for (const auto* terminos : {&valor.lados, &valor.bases}) {
    for (const std::optional<TerminoConflicto>& termino : *terminos) {
      if (termino) out.enlaces.push_back(termino->hash);
    }
  }
  out.datos = TRY(valor.serializar());
  return out;
}

Result<base::Bytes> serializar_celdas(std::span<const CeldaOskel> celdas) {
  compact::Writer writer;
  writer.length(celdas.size());
  for (const CeldaOskel& celda : celdas) compact::escribir(writer, celda);
  return std::move(writer).finish();
}

Result<std::vector<CeldaOskel>> deserializar_celdas(base::ByteView bytes) {
  return TRY_OR(compact::deserializar<std::vector<CeldaOskel>>(bytes),
                Error::CeldasDeserializacion);
}

base::Bytes mensaje_a_firmar(base::ByteView prefijo, uint64_t timestamp, const Hash& raiz) {
  base::Bytes out;
  out.reserve(prefijo.size() + 40);
  base::append(out, prefijo);
  base::append_le(out, timestamp);
  base::append(out, raiz);
  return out;
}

base::ByteArray<36> mensaje_capacidad(const Hash& objeto, uint32_t permisos) {
  base::ByteArray<36> out;
  uint8_t* at = std::copy(objeto.begin(), objeto.end(), out.begin());
  base::put_le(at, permisos);
  return out;
}

base::ByteArray<91> mensaje_rotacion_clave(const Clave& anterior, const Clave& nueva,
                                           uint64_t momento) {
  constexpr std::string_view kEtiqueta = "kelmo-key-rotation";
  base::ByteArray<91> out;
  uint8_t* at = std::copy(kEtiqueta.begin(), kEtiqueta.end(), out.begin());
  *at++ = 0x01;
  at = std::copy(anterior.begin(), anterior.end(), at);
  at = std::copy(nueva.begin(), nueva.end(), at);
  base::put_le(at, momento);
  return out;
}

base::Bytes mensaje_revocacion_clave(const Clave& revocada, uint8_t motivo, uint64_t momento,
                                     std::optional<uint64_t> extra) {
  constexpr std::string_view kEtiqueta = "kelmo-revocation";
  base::Bytes out;
  out.reserve(67);
  base::append(out, base::as_bytes(kEtiqueta));
  out.push_back(0x01);
  base::append(out, revocada);
  out.push_back(motivo);
  base::append_le(out, momento);
  out.push_back(extra ? 0x01 : 0x00);
  if (extra) base::append_le(out, *extra);
  return out;
}

}  // namespace format::grafo
