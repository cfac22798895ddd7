#include <format/cable_puente.h>
#include <format/compact.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace format::cable {

namespace {

constexpr size_t kMaximoTexto = std::numeric_limits<uint16_t>::max();

uint8_t* put_be16(uint8_t* out, uint16_t value) {
  *out++ = static_cast<uint8_t>(value >> 8);
  *out++ = static_cast<uint8_t>(value);
  return out;
}

uint8_t* put_be64(uint8_t* out, uint64_t value) {
  for (int shift = 56; shift >= 0; shift -= 8) *out++ = static_cast<uint8_t>(value >> shift);
  return out;
}

uint16_t be16(const uint8_t* in) { return static_cast<uint16_t>(in[0] << 8 | in[1]); }

uint64_t be64(const uint8_t* in) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = value << 8 | in[i];
  return value;
}

uint8_t* put_bytes(uint8_t* out, base::ByteView bytes) {
  if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
  return out + bytes.size();
}

// A text of `length` bytes at `offset`, when it lies inside the input and is UTF-8.
std::optional<std::string_view> texto_en(base::ByteView bytes, size_t offset, size_t length) {
  if (bytes.size() < offset || bytes.size() - offset < length) return std::nullopt;
  const std::string_view texto = base::as_text(bytes.subspan(offset, length));
  if (!compact::is_utf8(texto)) return std::nullopt;
  return texto;
}

}  // namespace

std::optional<size_t> escribir_cabecera_cable(std::span<uint8_t> buffer, uint8_t tipo,
                                              uint64_t id) {
  if (buffer.size() < kCabeceraCable) return std::nullopt;
  uint8_t* at = buffer.data();
  *at++ = 'A';
  *at++ = 'S';
  at = put_be16(at, tipo);
  put_be64(at, id);
  return kCabeceraCable;
}

std::optional<size_t> escribir_cabecera_puente(std::span<uint8_t> buffer, uint8_t tipo, uint64_t id,
                                               uint16_t indice, uint16_t total) {
  if (buffer.size() < kCabeceraPuente) return std::nullopt;
  uint8_t* at = buffer.data();
  *at++ = 'P';
  *at++ = 'R';
  at = put_be16(at, tipo);
  at = put_be64(at, id);
  at = put_be16(at, indice);
  put_be16(at, total);
  return kCabeceraPuente;
}

std::optional<std::vector<base::Bytes>> trocear_puente(uint8_t tipo, uint64_t id,
                                                       base::ByteView mensaje) {
  size_t n = (mensaje.size() + kCargaFragmento - 1) / kCargaFragmento;
  if (n > kMaximoFragmentos) return std::nullopt;
  if (n == 0) n = 1;
  std::vector<base::Bytes> fragmentos;
  fragmentos.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const size_t inicio = kCargaFragmento * i;
    const size_t fin = std::min(kCargaFragmento * (i + 1), mensaje.size());
    base::Bytes fragmento(kCabeceraPuente + (fin - inicio));
    escribir_cabecera_puente(fragmento, tipo, id, static_cast<uint16_t>(i),
                             static_cast<uint16_t>(n));
    put_bytes(fragmento.data() + kCabeceraPuente, mensaje.subspan(inicio, fin - inicio));
    fragmentos.push_back(std::move(fragmento));
  }
  return fragmentos;
}

ResultadoArmado ArmadorPuente::absorber(base::ByteView fragmento, std::span<uint8_t> buffer) {
  using Estado = ResultadoArmado::Estado;
  const uint8_t* header = fragmento.data();
  if (fragmento.size() < kCabeceraPuente || header[0] != 'P' || header[1] != 'R') return {};
  const uint16_t f_tipo = be16(header + 2);
  if (f_tipo < 1 || f_tipo > 3) return {};
  const uint64_t f_id = be64(header + 4);
  const uint16_t f_indice = be16(header + 12);
  const uint16_t f_total = be16(header + 14);
  if (f_total == 0 || f_total > kMaximoFragmentos) {
    activo = false;
    return {};
  }

  if (f_indice == 0) {
    activo = true;
    tipo = f_tipo;
    id = f_id;
    total = f_total;
    siguiente = 0;
    recibidos = 0;
  } else if (!activo || f_id != id || f_tipo != tipo || f_total != total || f_indice != siguiente) {
    activo = false;
    return {};
  }

  const base::ByteView carga = fragmento.subspan(kCabeceraPuente);
  // The caller may hand a smaller buffer than before; what was received must still fit.
  if (recibidos > buffer.size() || carga.size() > buffer.size() - recibidos) {
    activo = false;
    return {.estado = Estado::Desborde};
  }
  put_bytes(buffer.data() + recibidos, carga);
  recibidos += carga.size();
  siguiente += 1;

  if (siguiente == total) {
    activo = false;
    return {.estado = Estado::Completo, .tipo = tipo, .id = id, .longitud = recibidos};
  }
  return {.estado = Estado::Parcial};
}

std::optional<size_t> escribir_solicitud_puente(std::span<uint8_t> buffer,
                                                const SolicitudPuente& solicitud) {
  const size_t l1 = solicitud.primero.size();
  const size_t l2 = solicitud.segundo.size();
  if (l1 > kMaximoTexto || l2 > kMaximoTexto) return std::nullopt;
  const size_t total = 5 + l1 + l2 + solicitud.cuerpo.size();
  if (buffer.size() < total) return std::nullopt;
  uint8_t* at = buffer.data();
  *at++ = solicitud.clase;
  at = put_be16(at, static_cast<uint16_t>(l1));
  at = put_bytes(at, base::as_bytes(solicitud.primero));
  at = put_be16(at, static_cast<uint16_t>(l2));
  at = put_bytes(at, base::as_bytes(solicitud.segundo));
  put_bytes(at, solicitud.cuerpo);
  return total;
}

std::optional<SolicitudPuente> leer_solicitud_puente(base::ByteView bytes) {
  if (bytes.size() < 5) return std::nullopt;
  SolicitudPuente out;
  out.clase = bytes[0];
  if (out.clase < 1 || out.clase > 5) return std::nullopt;
  const size_t l1 = be16(bytes.data() + 1);
  // The second length follows the first text, so the input must hold 5 + L1 bytes.
  if (bytes.size() < 5 + l1) return std::nullopt;
  const auto primero = texto_en(bytes, 3, l1);
  if (!primero) return std::nullopt;
  out.primero = *primero;
  const size_t l2 = be16(bytes.data() + 3 + l1);
  const auto segundo = texto_en(bytes, 5 + l1, l2);
  if (!segundo) return std::nullopt;
  out.segundo = *segundo;
  out.cuerpo = bytes.subspan(5 + l1 + l2);
  return out;
}

std::optional<size_t> escribir_respuesta_puente(std::span<uint8_t> buffer,
                                                const RespuestaPuente& respuesta) {
  const size_t l = respuesta.texto.size();
  if (l > kMaximoTexto) return std::nullopt;
  const size_t total = 4 + l + respuesta.cuerpo.size();
  if (buffer.size() < total) return std::nullopt;
  uint8_t* at = buffer.data();
  at = put_be16(at, respuesta.codigo);
  at = put_be16(at, static_cast<uint16_t>(l));
  at = put_bytes(at, base::as_bytes(respuesta.texto));
  put_bytes(at, respuesta.cuerpo);
  return total;
}

std::optional<RespuestaPuente> leer_respuesta_puente(base::ByteView bytes) {
  if (bytes.size() < 4) return std::nullopt;
  RespuestaPuente out;
  out.codigo = be16(bytes.data());
  const size_t l = be16(bytes.data() + 2);
  const auto texto = texto_en(bytes, 4, l);
  if (!texto) return std::nullopt;
  out.texto = *texto;
  out.cuerpo = bytes.subspan(4 + l);
  return out;
}

std::optional<base::Bytes> componer_registro(base::ByteView datos) {
  if (datos.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  const size_t tamano =
      (datos.size() + 4 + kBloqueRegistro - 1) / kBloqueRegistro * kBloqueRegistro;
  base::Bytes out(tamano, 0);
  uint8_t* at = base::put_le(out.data(), static_cast<uint32_t>(datos.size()));
  put_bytes(at, datos);
  return out;
}

}  // namespace format::cable
