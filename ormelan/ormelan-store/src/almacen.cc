#include <archivo/archivo.h>
#include <base/entorno.h>
#include <base/texto.h>
#include <fmt/format.h>
#include <format/compact.h>
#include <format/hex.h>
#include <marlit_core/contenido.h>
#include <marlit_kelmo/puente.h>
#include <ormelan_store/almacen.h>

#include <algorithm>
#include <cstdlib>

#include "archivos.h"

namespace ormelan_store {

namespace fs = std::filesystem;
namespace compact = format::compact;
using archivos::kPublico;
using archivos::kSecreto;

namespace {

constexpr std::string_view kConstitucion = "constitucion.acta";
constexpr std::string_view kPadron = "padron.pad";
constexpr std::string_view kActual = "actual";
constexpr std::string_view kLibro = "libro.estado";
constexpr std::string_view kAsambleas = "asambleas";
constexpr std::string_view kClaves = "claves";
constexpr std::string_view kCas = "cas";
constexpr std::string_view kCerrojo = ".cerrojo";
// The folders of the folder, made by `init` and cleared of dead writers' files by `bloquear`.
constexpr std::string_view kCarpetas[] = {kClaves, kAsambleas, kActas, kCas};
constexpr std::string_view kExtensionSemilla = ".seed";

// The most a file of the folder may hold: a seed its 32 bytes, the pointer its hex id with
// room for white space, the book's state and every other record far more than they need.
constexpr size_t kLimiteSemilla = 32;
constexpr size_t kLimiteActual = 4096;
constexpr size_t kLimiteRegistro = size_t{256} << 20;

std::unexpected<std::string> error(std::string texto) { return std::unexpected(std::move(texto)); }

// Writes the file whole; the error is the operating system's text.
Resultado<void> escribir(const fs::path& destino, base::ByteView bytes, mode_t modo) {
  auto escrito = archivo::reemplazar(destino, bytes, modo);
  if (!escrito) return error(archivos::texto_de(escrito.error().causa));
  return {};
}

// The text of a failed read: `ausente` when the file is missing, unreadable or not a regular
// file; the file and the cause when it is longer than any such record can be.
std::string al_leer(const archivo::Error& fallo, std::string ausente) {
  if (fallo.causa == archivo::Fallo::Excede) return archivo::display(fallo);
  return ausente;
}

// Encodes, creates the target's folder and writes the file whole.
Resultado<void> guardar(const fs::path& destino, const std::optional<base::Bytes>& bytes,
                        mode_t modo = kPublico) {
  if (!bytes) return error("no serializa");
  TRY(archivos::crear_carpeta(destino.parent_path()));
  return escribir(destino, *bytes, modo);
}

// The encoding when it reads back as the same record. The constitution and the roll
// cannot report a text that is not UTF-8 while encoding, and such a file could never be
// read again.
template <typename T, typename Decode>
std::optional<base::Bytes> legible(base::Bytes bytes, const T& valor, Decode&& decode) {
  auto leido = decode(bytes);
  if (!leido || !(*leido == valor)) return std::nullopt;
  return bytes;
}

std::string texto_de_nombre(const fs::path& path) {
  return base::texto::con_reemplazo(path.filename().native());
}

// Alias that stay inside `claves`: the seed's file name must be one component.
bool alias_valido(std::string_view alias) {
  return archivos::un_componente(std::string(alias) + std::string(kExtensionSemilla));
}

}  // namespace

fs::path dir_por_defecto() {
  // The folder the user named, byte for byte: a name that is not UTF-8 is still that folder,
  // never another community's.
  if (auto home = base::entorno::en_bruto("ORMELAN_HOME")) return fs::path(*home);
  if (auto home = base::entorno::variable("HOME")) return fs::path(*home) / ".ormelan";
  return fs::path(".") / ".ormelan";
}

std::string hex(const Id& id) { return format::hex::encode(id); }

std::optional<Id> deshex(std::string_view texto) {
  if (!compact::is_utf8(texto)) return std::nullopt;
  texto = base::texto::recortar(texto);
  if (texto.size() != 64) return std::nullopt;
  auto bytes = format::hex::decode(texto);
  if (!bytes) return std::nullopt;
  Id id{};
  std::copy(bytes->begin(), bytes->end(), id.begin());
  return id;
}

namespace {

std::string nombre_de(const fs::path& path) {
  fs::path ultimo = path;
  // A trailing separator does not hide the folder's name.
  while (!ultimo.empty() && !ultimo.has_filename() && ultimo.has_relative_path())
    ultimo = ultimo.parent_path();
  const std::string nombre = ultimo.filename().native();
  if (nombre.empty() || nombre == "." || nombre == ".." || !compact::is_utf8(nombre))
    return "ayllu";
  return nombre.substr(std::min(nombre.find_first_not_of('.'), nombre.size()));
}

bool es_archivo(const fs::path& path) {
  std::error_code e;
  return fs::is_regular_file(path, e);
}

}  // namespace

std::vector<AylluEnDisco> ayllus_en(const fs::path& base) {
  std::vector<AylluEnDisco> out;
  if (es_archivo(base / kConstitucion)) out.push_back({nombre_de(base), base});
  std::error_code e;
  for (fs::directory_iterator it(base, e), end; !e && it != end; it.increment(e)) {
    const fs::path& path = it->path();
    std::error_code tipo;
    if (fs::is_directory(path, tipo) && es_archivo(path / kConstitucion))
      out.push_back({nombre_de(path), path});
  }
  std::stable_sort(out.begin(), out.end(), [](const AylluEnDisco& a, const AylluEnDisco& b) {
    if (a.nombre != b.nombre) return a.nombre < b.nombre;
    return a.dir < b.dir;
  });
  return out;
}

std::vector<AylluEnDisco> ayllus_por_defecto() { return ayllus_en(dir_por_defecto()); }

std::optional<fs::path> Almacen::ruta(std::string_view nombre) const {
  if (!archivos::un_componente(nombre)) return std::nullopt;
  return dir_ / nombre;
}

Resultado<Cerrojo> Almacen::bloquear() const {
  TRY(archivos::crear_carpeta(dir_));
  // The book's temporary files hold a copy of the chain seed.
  auto cerrojo = archivo::bloquear_y_limpiar(dir_, kCarpetas, kCerrojo);
  if (!cerrojo) return error(archivo::display(cerrojo.error()));
  return std::move(*cerrojo);
}

Resultado<void> Almacen::init() const {
  for (std::string_view carpeta : kCarpetas) TRY(archivos::crear_carpeta(dir_ / carpeta));
  return {};
}

template <typename T, typename Decode>
Resultado<T> Almacen::leer(const fs::path& ruta, std::string_view palabra, Decode&& decode) const {
  const auto bytes = archivo::leer_entero(ruta, kLimiteRegistro);
  if (!bytes)
    return error(al_leer(bytes.error(), fmt::format("no hay {} en {}", palabra, ruta.string())));
  auto valor = decode(*bytes);
  if (!valor) return error(fmt::format("{} corrupto", palabra));
  return *std::move(valor);
}

Resultado<kelmo_ayllu::ActaConstitucional> Almacen::constitucion() const {
  return leer<kelmo_ayllu::ActaConstitucional>(dir_ / kConstitucion, "constitucion",
                                               kelmo_ayllu::ActaConstitucional::decode);
}

Resultado<void> Almacen::guardar_constitucion(const kelmo_ayllu::ActaConstitucional& acta) const {
  return guardar(dir_ / kConstitucion,
                 legible(acta.encode(), acta, kelmo_ayllu::ActaConstitucional::decode));
}

namespace {

compact::Result<std::vector<kelmo_core::Identity>> decodificar_padron(base::ByteView bytes) {
  compact::Reader reader(bytes);
  return kelmo_core::read_identities(reader);
}

}  // namespace

Resultado<std::vector<kelmo_core::Identity>> Almacen::padron() const {
  return leer<std::vector<kelmo_core::Identity>>(dir_ / kPadron, "padron", decodificar_padron);
}

Resultado<void> Almacen::guardar_padron(std::span<const kelmo_core::Identity> padron) const {
  compact::Writer writer;
  kelmo_core::write_identities(writer, padron);
  const std::vector<kelmo_core::Identity> valor(padron.begin(), padron.end());
  return guardar(dir_ / kPadron, legible(std::move(writer).finish(), valor, decodificar_padron));
}

Resultado<Id> Almacen::actual() const {
  const auto bytes = archivo::leer_entero(dir_ / kActual, kLimiteActual);
  // Only a missing pointer means that no assembly is in course; one that cannot be read
  // says why, and one that holds no id is corrupt, so that nobody calls a new assembly over
  // the one in course.
  if (!bytes) {
    const std::error_code& causa = bytes.error().causa;
    if (causa == std::errc::no_such_file_or_directory || causa == std::errc::not_a_directory)
      return error("no hay asamblea en curso (convoca una)");
    return error(archivo::display(bytes.error()));
  }
  const std::string_view texto = base::as_text(*bytes);
  const auto id = compact::is_utf8(texto) ? deshex(base::texto::recortar(texto)) : std::nullopt;
  if (!id) return error("el puntero \u00abactual\u00bb esta corrupto");
  return *id;
}

Resultado<void> Almacen::fijar_actual(const Id& asamblea) const {
  return escribir(dir_ / kActual, base::as_bytes(hex(asamblea)), kPublico);
}

Resultado<ormelan_core::Asamblea> Almacen::asamblea(const Id& id) const {
  return leer<ormelan_core::Asamblea>(dir_ / kAsambleas / hex(id), "asamblea",
                                      ormelan_core::Asamblea::decode);
}

Resultado<Id> Almacen::guardar_asamblea(const ormelan_core::Asamblea& asamblea) const {
  const Id id = asamblea.id();
  TRY(guardar(dir_ / kAsambleas / hex(id), asamblea.encode()));
  return id;
}

std::vector<Id> Almacen::asambleas() const { return listar_ids(kAsambleas); }

Resultado<ormelan_core::ActaAsamblea> Almacen::acta(const Id& asamblea) const {
  return leer<ormelan_core::ActaAsamblea>(dir_ / kActas / hex(asamblea), "acta",
                                          ormelan_core::ActaAsamblea::decode);
}

Resultado<void> Almacen::guardar_acta(const ormelan_core::ActaAsamblea& acta) const {
  return guardar(dir_ / kActas / hex(acta.cuerpo.convocatoria), acta.encode());
}

std::vector<Id> Almacen::actas() const { return listar_ids(kActas); }

namespace {

compact::Result<EstadoLibro> decodificar_estado(base::ByteView bytes) {
  return compact::decode(bytes, EstadoLibro::leer);
}

}  // namespace

Resultado<marlit_core::Registro> Almacen::libro() const {
  EstadoLibro estado = TRY(leer<EstadoLibro>(dir_ / kLibro, "libro", decodificar_estado));
  auto par = marlit_kelmo::par_de_identidad(estado.semilla);
  if (!par) return error(par.error().display());
  return marlit_core::Registro::desde_entradas_con_par(
      std::move(estado.libro), estado.genesis, std::move(*par),
      marlit_core::entradas_firmadas(std::move(estado.entradas)));
}

Resultado<void> Almacen::guardar_libro(const base::ByteArray<32>& semilla,
                                       const marlit_core::Registro& registro) const {
  // The state holds the chain seed: only its owner may read it.
  return guardar(dir_ / kLibro, marlit_core::codificar_estado(semilla, registro), kSecreto);
}

Resultado<base::ByteArray<32>> Almacen::semilla_libro() const {
  return TRY(leer<EstadoLibro>(dir_ / kLibro, "libro", decodificar_estado)).semilla;
}

bool Almacen::hay_libro() const {
  std::error_code e;
  const fs::file_status estado = fs::status(dir_ / kLibro, e);
  return !e && fs::exists(estado);
}

bool Almacen::hay_ayllu() const {
  std::error_code e;
  return fs::symlink_status(dir_ / kConstitucion, e).type() != fs::file_type::not_found;
}

Resultado<base::ByteArray<32>> Almacen::semilla(std::string_view alias) const {
  const std::string desconocido =
      fmt::format("no conozco a \u00ab{}\u00bb (no hay claves/{}.seed)", alias, alias);
  if (!alias_valido(alias)) return error(desconocido);
  const std::string corta = fmt::format("la semilla de \u00ab{}\u00bb no mide 32 bytes", alias);
  const auto bytes = archivo::leer_entero(
      dir_ / kClaves / (std::string(alias) + std::string(kExtensionSemilla)), kLimiteSemilla);
  if (!bytes && bytes.error().causa == archivo::Fallo::Excede) return error(corta);
  if (!bytes) return error(al_leer(bytes.error(), desconocido));
  if (bytes->size() != 32) return error(corta);
  base::ByteArray<32> semilla{};
  std::copy(bytes->begin(), bytes->end(), semilla.begin());
  return semilla;
}

Resultado<void> Almacen::guardar_semilla(std::string_view alias,
                                         const base::ByteArray<32>& semilla) const {
  if (!alias_valido(alias))
    return error(fmt::format("el alias \u00ab{}\u00bb no sirve de nombre de archivo", alias));
  const fs::path carpeta = dir_ / kClaves;
  TRY(archivos::crear_carpeta(carpeta));
  return escribir(carpeta / (std::string(alias) + std::string(kExtensionSemilla)), semilla,
                  kSecreto);
}

Resultado<kelmo_core::Keypair> Almacen::keypair(std::string_view alias) const {
  return kelmo_core::Keypair::from_seed(TRY(semilla(alias)));
}

std::vector<std::pair<std::string, kelmo_core::IdentityId>> Almacen::alias() const {
  std::vector<std::pair<std::string, kelmo_core::IdentityId>> out;
  std::error_code e;
  for (fs::directory_iterator it(dir_ / kClaves, e), end; !e && it != end; it.increment(e)) {
    const std::string nombre = texto_de_nombre(it->path());
    if (!nombre.ends_with(kExtensionSemilla)) continue;
    const std::string alias = nombre.substr(0, nombre.size() - kExtensionSemilla.size());
    const auto leida = semilla(alias);
    if (!leida) continue;
    out.emplace_back(alias, kelmo_core::Keypair::from_seed(*leida).identity_id());
  }
  std::stable_sort(out.begin(), out.end());
  return out;
}

std::optional<std::string> Almacen::alias_de(const kelmo_core::IdentityId& id) const {
  for (auto& [alias, identidad] : this->alias())
    if (identidad == id) return alias;
  return std::nullopt;
}

Resultado<format::cable::Hash> Almacen::cas_guardar(base::ByteView bytes) const {
  const fs::path carpeta = dir_ / kCas;
  TRY(archivos::crear_carpeta(carpeta));
  auto guardado = marlit_core::contenido::guardar(carpeta, bytes, kPublico);
  if (!guardado) return error(archivos::texto_de(guardado.error().causa));
  return *guardado;
}

Resultado<base::Bytes> Almacen::cas_leer(const format::cable::Hash& hash) const {
  const std::string corto = hex(hash).substr(0, 12);
  auto leido = marlit_core::contenido::leer(dir_ / kCas, hash);
  if (leido) return *std::move(leido);
  if (leido.error().alterado) return error(fmt::format("el cuerpo {} esta CORRUPTO", corto));
  return error(al_leer(leido.error().archivo, fmt::format("no tengo el cuerpo {}", corto)));
}

std::vector<format::cable::Hash> Almacen::cas_listar() const { return listar_ids(kCas); }

std::vector<Id> Almacen::listar_ids(std::string_view carpeta) const {
  std::vector<Id> out;
  std::error_code e;
  for (fs::directory_iterator it(dir_ / carpeta, e), end; !e && it != end; it.increment(e)) {
    // Only names the store itself writes: exactly 64 lowercase hex digits. Any other
    // spelling would name a different file than the one the id is read from.
    if (auto id = format::hex::decode_lowercase<32>(texto_de_nombre(it->path())))
      out.push_back(*id);
  }
  return out;
}

}  // namespace ormelan_store
