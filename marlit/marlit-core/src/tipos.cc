#include <marlit_core/tipos.h>

#include <cstdio>
#include <cstdlib>

namespace marlit_core::tipos {
namespace {

using format::compact::Reader;
using format::compact::Result;
using format::compact::Writer;

void texto_canonico(base::Bytes& out, const std::string& texto) {
  base::append(out, base::as_bytes(texto));
  out.push_back(0xFF);
}

}  // namespace

// Canonical forms.

Hash Acto::canonico() const {
  // The in-memory writer cannot fail, so the hash is always defined; an act whose texts
  // are not UTF-8 is refused later, when its payload is encoded for the log.
  return format::cable::hash(format::compact::serializar(*this));
}

Hash Delegacion::canonico() const {
  base::Bytes bytes;
  bytes.reserve(49 + libro.size());
  base::append(bytes, funcionario);
  texto_canonico(bytes, libro);
  base::append_le<uint64_t>(bytes, desde);
  base::append_le<uint64_t>(bytes, hasta);
  return format::cable::hash(bytes);
}

Delegacion Delegacion::firmar(std::span<const Par> pares) && {
  firmas = gestion::firmar_guardianes(canonico(), pares);
  return std::move(*this);
}

Hash Cabeza::canonico() const {
  base::Bytes bytes;
  bytes.reserve(113 + libro.size());
  texto_canonico(bytes, libro);
  base::append_le<uint64_t>(bytes, tamano);
  base::append(bytes, raiz);
  base::append(bytes, cabeza_log);
  base::append_le<uint64_t>(bytes, momento);
  base::append(bytes, llave);
  return format::cable::hash(bytes);
}

// Records with fixed failure texts.

std::expected<base::Bytes, Error> Carga::serializar() const {
  return TRY_OR(format::compact::serializar_utf8(*this), Error::CargaSerializacion);
}

std::expected<std::pair<Carga, base::ByteView>, Error> Carga::deserializar_con_resto(
    base::ByteView bytes) {
  Reader reader(bytes);
  auto carga = format::compact::leer<Carga>(reader);
  if (!carga) return std::unexpected(Error::CargaDeserializacion);
  return std::pair{std::move(*carga), bytes.subspan(reader.position())};
}

std::expected<Carga, Error> Carga::deserializar(base::ByteView bytes) {
  return TRY(deserializar_con_resto(bytes)).first;
}

std::expected<base::Bytes, Error> Constancia::serializar() const {
  return TRY_OR(format::compact::serializar_utf8(*this), Error::ConstanciaSerializacion);
}

std::expected<std::pair<Constancia, base::ByteView>, Error> Constancia::deserializar_con_resto(
    base::ByteView bytes) {
  Reader reader(bytes);
  auto constancia = format::compact::leer<Constancia>(reader);
  if (!constancia) return std::unexpected(Error::ConstanciaDeserializacion);
  return std::pair{std::move(*constancia), bytes.subspan(reader.position())};
}

std::expected<Constancia, Error> Constancia::deserializar(base::ByteView bytes) {
  return TRY(deserializar_con_resto(bytes)).first;
}

base::Bytes serializar_cabezas(std::span<const Cabeza> cabezas) {
  Writer writer;
  writer.length(cabezas.size());
  for (const Cabeza& cabeza : cabezas) format::compact::escribir(writer, cabeza);
  return std::move(writer).finish();
}

Result<std::vector<Cabeza>> deserializar_cabezas(base::ByteView bytes) {
  return format::compact::deserializar<std::vector<Cabeza>>(bytes);
}

}  // namespace marlit_core::tipos
