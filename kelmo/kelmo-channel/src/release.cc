#include <base/texto.h>
#include <fmt/format.h>
#include <format/firma.h>
#include <format/grafo.h>
#include <kelmo_channel/release.h>

#include <algorithm>

namespace kelmo_channel::release {

namespace {

ReleaseError serializacion(std::string_view texto) {
  return {ReleaseError::Kind::Serializacion, std::string(texto)};
}

// Appends the object unless its address was met before; the address is returned either way.
format::cable::Hash add_once(ObjetoEmitido objeto, std::vector<ObjetoEmitido>& objetos,
                             std::vector<format::cable::Hash>& vistos) {
  const format::cable::Hash hash = objeto.hash;
  if (std::find(vistos.begin(), vistos.end(), hash) == vistos.end()) {
    vistos.push_back(hash);
    objetos.push_back(std::move(objeto));
  }
  return hash;
}

}  // namespace

std::string ReleaseError::display() const {
  switch (kind) {
    case Kind::Serializacion:
      return "serialización falló: " + texto;
    case Kind::BytecodeVacio:
      return fmt::format("la app {} tiene bytecode vacío", base::texto::comillas(texto));
    case Kind::SinApps:
      return "el release no tiene apps";
  }
  return "";
}

std::expected<ObjetoEmitido, ReleaseError> emitir_objeto(base::Bytes datos,
                                                         std::vector<format::cable::Hash> enlaces) {
  const format::tipos::Objeto objeto{std::move(datos), std::move(enlaces)};
  auto bytes = objeto.serializar();
  if (!bytes) return std::unexpected(serializacion(format::tipos::display(bytes.error())));
  const format::cable::Hash hash = format::cable::hash(*bytes);
  return ObjetoEmitido{std::move(*bytes), hash};
}

std::expected<Release, ReleaseError> construir_release(std::span<const AppDeRelease> apps,
                                                       const Keypair& keypair,
                                                       std::string_view nombre_canal,
                                                       uint64_t timestamp) {
  if (apps.empty()) return std::unexpected(ReleaseError{ReleaseError::Kind::SinApps, {}});

  std::vector<ObjetoEmitido> objetos;
  // The distinct application and capability addresses, in the order first met: both the
  // seen set and the manifest object's links.
  std::vector<format::cable::Hash> enlaces;
  format::tipos::Manifiesto manifiesto;
  for (const AppDeRelease& app : apps) {
    if (app.bytecode.empty())
      return std::unexpected(ReleaseError{ReleaseError::Kind::BytecodeVacio, app.nombre});
    const format::cable::Hash objeto =
        add_once(TRY(emitir_objeto(app.bytecode, {})), objetos, enlaces);
    std::optional<format::cable::Hash> capacidad;
    if (app.permisos != 0) {
      auto encoded = firmar_capacidad(keypair, objeto, app.permisos).serializar();
      if (!encoded) return std::unexpected(serializacion(format::firma::display(encoded.error())));
      capacidad = add_once(TRY(emitir_objeto(std::move(*encoded), {})), objetos, enlaces);
    }
    manifiesto.apps.push_back(format::tipos::EntradaApp{
        app.nombre, objeto, app.numero_a, app.numero_b, app.numero_c, app.numero_d, app.numero_e,
        app.numero_f, std::nullopt, app.permisos, capacidad});
  }

  manifiesto.version = format::tipos::kVersionManifiesto;
  auto manifiesto_bytes = manifiesto.serializar();
  if (!manifiesto_bytes)
    return std::unexpected(serializacion(format::tipos::display(manifiesto_bytes.error())));
  ObjetoEmitido objeto_manifiesto = TRY(emitir_objeto(std::move(*manifiesto_bytes), enlaces));
  const format::cable::Hash raiz = objeto_manifiesto.hash;
  objetos.push_back(std::move(objeto_manifiesto));

  const format::firma::RaizFirmada raiz_firmada =
      firmar_raiz(keypair, base::as_bytes(nombre_canal), raiz, timestamp);
  format::tipos::Canal canal;
  canal.version = format::tipos::kVersionCanal;
  canal.nombre = std::string(nombre_canal);
  canal.clave = keypair.public_key();
  canal.raices = {raiz_firmada};
  auto canal_bytes = canal.serializar();
  if (!canal_bytes)
    return std::unexpected(serializacion(format::tipos::display(canal_bytes.error())));
  ObjetoEmitido objeto_canal = TRY(emitir_objeto(std::move(*canal_bytes), {raiz}));
  const format::cable::Hash canal_hash = objeto_canal.hash;
  objetos.push_back(std::move(objeto_canal));

  return Release{
      std::move(objetos),   raiz,      canal_hash,        firmar_manifiesto(keypair, raiz),
      keypair.public_key(), timestamp, raiz_firmada.firma};
}

}  // namespace kelmo_channel::release
