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

Result<Hash> leer_hash(Reader& reader) { return reader.raw<32>(); }

void escribir_firmas(Writer& writer, const std::vector<FirmaGuardian>& firmas) {
  writer.sequence(firmas, [](Writer& w, const FirmaGuardian& firma) {
    w.raw(firma.guardian);
    w.raw(firma.firma);
  });
}

Result<std::vector<FirmaGuardian>> leer_firmas(Reader& reader) {
  return reader.sequence([](Reader& r) -> Result<FirmaGuardian> {
    FirmaGuardian firma;
    firma.guardian = TRY(r.raw<32>());
    firma.firma = TRY(r.raw<64>());
    return firma;
  });
}

Result<ActoAsentado> leer_asentado(Reader& reader) {
  ActoAsentado asentado;
  asentado.acto = TRY(leer_acto(reader));
  asentado.funcionario = TRY(reader.raw<32>());
  asentado.firma = TRY(reader.raw<64>());
  return asentado;
}

Result<Delegacion> leer_delegacion(Reader& reader) {
  Delegacion delegacion;
  delegacion.funcionario = TRY(reader.raw<32>());
  delegacion.libro = TRY(reader.text());
  delegacion.desde = TRY(reader.u64());
  delegacion.hasta = TRY(reader.u64());
  delegacion.firmas = TRY(leer_firmas(reader));
  return delegacion;
}

Result<Revocacion> leer_revocacion(Reader& reader) {
  Revocacion revocacion;
  revocacion.funcionario = TRY(reader.raw<32>());
  revocacion.libro = TRY(reader.text());
  revocacion.en = TRY(reader.u64());
  revocacion.nota = TRY(reader.text());
  return revocacion;
}

Result<Traspaso> leer_traspaso(Reader& reader) {
  Traspaso traspaso;
  traspaso.gestion = TRY(leer_gestion(reader));
  traspaso.firmas = TRY(leer_firmas(reader));
  return traspaso;
}

bool textos_validos(const Acto& acto) {
  return format::compact::is_utf8(acto.libro) && format::compact::is_utf8(acto.tipo);
}

bool textos_validos(const Carga& carga) {
  return std::visit(
      [](const auto& valor) {
        using T = std::decay_t<decltype(valor)>;
        if constexpr (std::is_same_v<T, Delegacion>) {
          return format::compact::is_utf8(valor.libro);
        } else if constexpr (std::is_same_v<T, Revocacion>) {
          return format::compact::is_utf8(valor.libro) && format::compact::is_utf8(valor.nota);
        } else if constexpr (std::is_same_v<T, ActoAsentado>) {
          return textos_validos(valor.acto);
        } else {
          return true;
        }
      },
      carga.valor);
}

}  // namespace

// Canonical forms.

Hash Acto::canonico() const {
  // The in-memory writer cannot fail, so the hash is always defined; an act whose texts
  // are not UTF-8 is refused later, when its payload is encoded for the log.
  Writer writer;
  escribir(writer, *this);
  return format::cable::hash(writer.data());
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

// Writers.

void escribir(Writer& writer, const Acto& acto) {
  writer.text(acto.libro);
  writer.text(acto.tipo);
  writer.raw(acto.contenido);
  writer.u64(acto.momento);
  writer.sequence(acto.referencias, [](Writer& w, const Hash& h) { w.raw(h); });
  writer.optional(acto.lugar, [](Writer& w, const Hash& h) { w.raw(h); });
  writer.optional(acto.diferido, [](Writer& w, uint64_t v) { w.u64(v); });
}

void escribir(Writer& writer, const ActoAsentado& asentado) {
  escribir(writer, asentado.acto);
  writer.raw(asentado.funcionario);
  writer.raw(asentado.firma);
}

void escribir(Writer& writer, const Delegacion& delegacion) {
  writer.raw(delegacion.funcionario);
  writer.text(delegacion.libro);
  writer.u64(delegacion.desde);
  writer.u64(delegacion.hasta);
  escribir_firmas(writer, delegacion.firmas);
}

void escribir(Writer& writer, const Revocacion& revocacion) {
  writer.raw(revocacion.funcionario);
  writer.text(revocacion.libro);
  writer.u64(revocacion.en);
  writer.text(revocacion.nota);
}

void escribir(Writer& writer, const gestion::Gestion& gestion) {
  writer.u64(gestion.epoca);
  writer.sequence(gestion.guardianes, [](Writer& w, const Clave& k) { w.raw(k); });
  writer.u32(gestion.umbral);
  writer.u64(gestion.momento);
  writer.optional(gestion.llave_cadena, [](Writer& w, const Clave& k) { w.raw(k); });
}

void escribir(Writer& writer, const Traspaso& traspaso) {
  escribir(writer, traspaso.gestion);
  escribir_firmas(writer, traspaso.firmas);
}

void escribir(Writer& writer, const Carga& carga) {
  writer.variant(static_cast<uint32_t>(carga.valor.index()));
  std::visit([&](const auto& valor) { escribir(writer, valor); }, carga.valor);
}

void escribir(Writer& writer, const PruebaInclusion& prueba) {
  writer.sequence(prueba.pasos, [](Writer& w, const merkle::PasoMerkle& paso) {
    w.raw(paso.hermano);
    w.boolean(paso.derecha);
  });
}

void escribir(Writer& writer, const Cabeza& cabeza) {
  writer.text(cabeza.libro);
  writer.u64(cabeza.tamano);
  writer.raw(cabeza.raiz);
  writer.raw(cabeza.cabeza_log);
  writer.u64(cabeza.momento);
  writer.raw(cabeza.llave);
  writer.raw(cabeza.firma);
}

void escribir(Writer& writer, const Constancia& constancia) {
  writer.text(constancia.libro);
  writer.u64(constancia.seq);
  writer.raw(constancia.hoja);
  escribir(writer, constancia.prueba);
  escribir(writer, constancia.cabeza);
}

// Readers.

Result<Acto> leer_acto(Reader& reader) {
  Acto acto;
  acto.libro = TRY(reader.text());
  acto.tipo = TRY(reader.text());
  acto.contenido = TRY(reader.raw<32>());
  acto.momento = TRY(reader.u64());
  acto.referencias = TRY(reader.sequence(leer_hash));
  acto.lugar = TRY(reader.optional(leer_hash));
  acto.diferido = TRY(reader.optional([](Reader& r) { return r.u64(); }));
  return acto;
}

Result<gestion::Gestion> leer_gestion(Reader& reader) {
  gestion::Gestion gestion;
  gestion.epoca = TRY(reader.u64());
  gestion.guardianes = TRY(reader.sequence(leer_hash));
  gestion.umbral = TRY(reader.u32());
  gestion.momento = TRY(reader.u64());
  gestion.llave_cadena = TRY(reader.optional(leer_hash));
  return gestion;
}

Result<Carga> leer_carga(Reader& reader) {
  switch (TRY(reader.variant())) {
    case 0:
      return Carga{TRY(leer_delegacion(reader))};
    case 1:
      return Carga{TRY(leer_revocacion(reader))};
    case 2:
      return Carga{TRY(leer_asentado(reader))};
    case 3:
      return Carga{TRY(leer_traspaso(reader))};
    default:
      return std::unexpected(format::compact::Error::UnknownVariant);
  }
}

Result<PruebaInclusion> leer_prueba(Reader& reader) {
  PruebaInclusion prueba;
  prueba.pasos = TRY(reader.sequence([](Reader& r) -> Result<merkle::PasoMerkle> {
    merkle::PasoMerkle paso;
    paso.hermano = TRY(r.raw<32>());
    paso.derecha = TRY(r.boolean());
    return paso;
  }));
  return prueba;
}

Result<Cabeza> leer_cabeza(Reader& reader) {
  Cabeza cabeza;
  cabeza.libro = TRY(reader.text());
  cabeza.tamano = TRY(reader.u64());
  cabeza.raiz = TRY(reader.raw<32>());
  cabeza.cabeza_log = TRY(reader.raw<32>());
  cabeza.momento = TRY(reader.u64());
  cabeza.llave = TRY(reader.raw<32>());
  cabeza.firma = TRY(reader.raw<64>());
  return cabeza;
}

Result<Constancia> leer_constancia(Reader& reader) {
  Constancia constancia;
  constancia.libro = TRY(reader.text());
  constancia.seq = TRY(reader.u64());
  constancia.hoja = TRY(reader.raw<32>());
  constancia.prueba = TRY(leer_prueba(reader));
  constancia.cabeza = TRY(leer_cabeza(reader));
  return constancia;
}

// Records with fixed failure texts.

std::expected<base::Bytes, Error> Carga::serializar() const {
  if (!textos_validos(*this)) return std::unexpected(Error::CargaSerializacion);
  Writer writer;
  escribir(writer, *this);
  return std::move(writer).finish();
}

std::expected<std::pair<Carga, base::ByteView>, Error> Carga::deserializar_con_resto(
    base::ByteView bytes) {
  Reader reader(bytes);
  auto carga = leer_carga(reader);
  if (!carga) return std::unexpected(Error::CargaDeserializacion);
  return std::pair{std::move(*carga), bytes.subspan(reader.position())};
}

std::expected<Carga, Error> Carga::deserializar(base::ByteView bytes) {
  return TRY(deserializar_con_resto(bytes)).first;
}

std::expected<base::Bytes, Error> Constancia::serializar() const {
  if (!format::compact::is_utf8(libro) || !format::compact::is_utf8(cabeza.libro))
    return std::unexpected(Error::ConstanciaSerializacion);
  Writer writer;
  escribir(writer, *this);
  return std::move(writer).finish();
}

std::expected<std::pair<Constancia, base::ByteView>, Error> Constancia::deserializar_con_resto(
    base::ByteView bytes) {
  Reader reader(bytes);
  auto constancia = leer_constancia(reader);
  if (!constancia) return std::unexpected(Error::ConstanciaDeserializacion);
  return std::pair{std::move(*constancia), bytes.subspan(reader.position())};
}

std::expected<Constancia, Error> Constancia::deserializar(base::ByteView bytes) {
  return TRY(deserializar_con_resto(bytes)).first;
}

base::Bytes escribir_cabezas(std::span<const Cabeza> cabezas) {
  Writer writer;
  writer.length(cabezas.size());
  for (const Cabeza& cabeza : cabezas) escribir(writer, cabeza);
  return std::move(writer).finish();
}

Result<std::vector<Cabeza>> leer_cabezas(base::ByteView bytes) {
  Reader reader(bytes);
  return reader.sequence(leer_cabeza);
}

}  // namespace marlit_core::tipos
