#include <archivo/archivo.h>
#include <base/entorno.h>
#include <base/hex.h>
#include <base/nombre.h>
#include <base/texto.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <format/campos.h>
#include <marlit_contenido/contenido.h>
#include <marlit_kelmo/puente.h>
#include <ormelan_store/almacen.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ostream>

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
constexpr std::string_view kActas = "actas";
constexpr std::string_view kClaves = "claves";
constexpr std::string_view kCas = "cas";
constexpr std::string_view kCerrojo = ".cerrojo";
// The application's own entries, whose formats are the application's.
constexpr std::string_view kTestigo = "testigo.pc";
constexpr std::string_view kSecretos = "secretos";
// The folders of the folder, made by `init` and cleared of dead writers' files by `bloquear`.
constexpr std::string_view kCarpetas[] = {kClaves, kAsambleas, kActas, kCas};
constexpr std::string_view kExtensionSemilla = ".seed";

// The most a file of the folder may hold: a seed its 32 bytes, the pointer its hex id with
// room for white space, the book's state and every other record far more than they need.
constexpr size_t kLimiteSemilla = 32;
constexpr size_t kLimiteActual = 4096;
constexpr size_t kLimiteRegistro = size_t{256} << 20;

// The path of a file inside the folder, "/" between its folder and its name.
std::string en(std::string_view carpeta, std::string_view nombre) {
  return fmt::format("{}/{}", carpeta, nombre);
}

// Whether anything stands at the path (a link, a folder, a file of any kind).
bool existe(const fs::path& ruta) {
  std::error_code e;
  return fs::exists(fs::symlink_status(ruta, e));
}

std::unexpected<ErrorEscritura> tropiezo(Tropiezo por, fs::path ruta, std::string texto,
                                         std::error_code causa = {}) {
  return std::unexpected(ErrorEscritura{por, std::move(ruta), causa, std::move(texto)});
}

// The system's refusal to write `ruta`, named: "No space left on device" alone says nothing of
// what was not written.
std::unexpected<ErrorEscritura> no_escrito(fs::path ruta, std::error_code causa) {
  std::string texto =
      fmt::format("no pude escribir {}: {}", ruta.string(), archivos::texto_de(causa));
  return tropiezo(Tropiezo::Sistema, std::move(ruta), std::move(texto), causa);
}

// Writes the file whole.
Escritura<void> escribir(const fs::path& destino, base::ByteView bytes, mode_t modo) {
  auto escrito = archivo::reemplazar(destino, bytes, modo);
  if (!escrito) return no_escrito(destino, escrito.error().causa);
  return {};
}

// The folder's lock, or the lock file named with the cause in plain words, as a folder the
// writers fail to create is told: a read-only disk reads as it does for every other write.
Escritura<Cerrojo> cerrojo_de(std::expected<Cerrojo, archivo::Error> cerrojo) {
  if (!cerrojo) {
    const archivo::Error& error = cerrojo.error();
    return tropiezo(Tropiezo::Sistema, error.ruta,
                    fmt::format("{}: {}", error.ruta.string(), archivos::texto_de(error.causa)),
                    error.causa);
  }
  return std::move(*cerrojo);
}

std::unexpected<ErrorArchivo> fallo(Falta falta, std::string nombre, fs::path ruta,
                                    std::error_code causa, std::string mensaje) {
  return std::unexpected(
      ErrorArchivo{falta, std::move(nombre), std::move(ruta), causa, std::move(mensaje)});
}

// Whether nothing at all stands at the path: a link that leads nowhere is something.
bool nada_en(const fs::path& ruta) {
  std::error_code e;
  return fs::symlink_status(ruta, e).type() == fs::file_type::not_found;
}

// Where the link at the path leads, when it is a link; empty otherwise.
fs::path destino_de(const fs::path& ruta) {
  std::error_code e;
  if (!fs::is_symlink(fs::symlink_status(ruta, e))) return {};
  fs::path destino = fs::read_symlink(ruta, e);
  return e ? fs::path() : destino;
}

// A file that could not be read: missing only when nothing stands at its path, told then
// with `ausente`; anything else there is unreadable, told with its path and the cause. A link
// that leads nowhere (a file on a stick that is not plugged in) names where it leads, so that
// whoever reads the message knows what to bring back.
ErrorArchivo error_al_leer(const archivo::Error& error, std::string nombre, std::string ausente) {
  if (error.causa == std::errc::no_such_file_or_directory && nada_en(error.ruta))
    return {Falta::Ausente, std::move(nombre), error.ruta, error.causa, std::move(ausente)};
  ErrorArchivo ilegible{Falta::Ilegible, std::move(nombre), error.ruta, error.causa,
                        archivo::display(error)};
  if (error.causa == std::errc::no_such_file_or_directory ||
      error.causa == std::errc::too_many_symbolic_link_levels) {
    ilegible.enlace = destino_de(error.ruta);
    if (!ilegible.enlace.empty())
      ilegible.mensaje = fmt::format("{}: es un enlace a {}, que no lleva a ningún archivo",
                                     error.ruta.string(), ilegible.enlace.string());
  }
  return ilegible;
}

std::unexpected<ErrorArchivo> al_leer(const archivo::Error& error, std::string nombre,
                                      std::string ausente) {
  return std::unexpected(error_al_leer(error, std::move(nombre), std::move(ausente)));
}

// Before a writer replaces `ruta`: what stands there must be a regular file (one its caller
// read whole, a link to one included) or nothing. A link that leads nowhere, a folder or
// anything else stays as it is, and the write is refused naming it.
Escritura<void> reemplazable(const fs::path& ruta) {
  std::error_code e;
  const fs::file_status estado = fs::symlink_status(ruta, e);
  if (estado.type() == fs::file_type::not_found || fs::is_regular_file(estado)) return {};
  if (fs::is_symlink(estado) && fs::is_regular_file(fs::status(ruta, e))) return {};
  if (fs::is_symlink(estado))
    return tropiezo(Tropiezo::Ocupado, ruta,
                    fmt::format("{}: es un enlace a {}; no escribo encima de lo que no pude leer",
                                ruta.string(), destino_de(ruta).string()));
  return tropiezo(
      Tropiezo::Ocupado, ruta,
      fmt::format("{}: no es un archivo regular; no escribo encima de lo que no pude leer",
                  ruta.string()));
}

// A file that was read and holds something else.
std::unexpected<ErrorArchivo> danado(std::string nombre, fs::path ruta, Dano dano,
                                     std::string mensaje) {
  return fallo(Falta::Danado, std::move(nombre), std::move(ruta), dano, std::move(mensaje));
}

Dano dano_de(compact::Error error) {
  return error == compact::Error::Truncated ? Dano::Cortado : Dano::NoEsRegistro;
}

class CategoriaDano final : public std::error_category {
 public:
  const char* name() const noexcept override { return "ormelan_store"; }
  std::string message(int valor) const override {
    switch (static_cast<Dano>(valor)) {
      case Dano::Cortado:
        return "termina antes de tiempo";
      case Dano::NoEsRegistro:
        return "su contenido no tiene la forma que debe";
      case Dano::NoEsId:
        return "no guarda el nombre de una asamblea";
      case Dano::Medida:
        return "no mide 32 bytes";
      case Dano::Alterado:
        return "su contenido ya no corresponde a su nombre";
      case Dano::SemillaCero:
        return "la semilla toda ceros no es una identidad";
      case Dano::SemillaAjena:
        return "la semilla no corresponde a la llave de cadena vigente";
      case Dano::FueraDeLaConstitucion:
        return "guarda una llave que no es la de ningún miembro de la constitución";
      case Dano::CabezaSinFirma:
        return "guarda una cabeza que no lleva una firma válida de su llave: se cambió o se dañó";
    }
    return "daño desconocido";
  }
};

// Encodes, creates the target's folder and writes the file whole.
Escritura<void> guardar(const fs::path& destino, const std::optional<base::Bytes>& bytes,
                        mode_t modo = kPublico) {
  if (!bytes) return tropiezo(Tropiezo::NoSerializa, destino, "no serializa");
  TRY(archivos::crear_carpeta(destino.parent_path()));
  return escribir(destino, *bytes, modo);
}

// The encoding when it reads back as the same record. The constitution and the roll
// cannot report a text that is not UTF-8 while encoding, and such a file could never be
// read again.
template <typename T, typename Deserializar>
std::optional<base::Bytes> legible(base::Bytes bytes, const T& valor, Deserializar&& deserializar) {
  auto leido = deserializar(bytes);
  if (!leido || !(*leido == valor)) return std::nullopt;
  return bytes;
}

std::string texto_de_nombre(const fs::path& path) {
  return base::texto::con_reemplazo(path.filename().native());
}

// Alias that stay inside `claves`: the seed's file name must be one component.
bool alias_valido(std::string_view alias) {
  return base::nombre::es_nombre_del_almacen(std::string(alias) + std::string(kExtensionSemilla));
}

}  // namespace

const std::error_category& categoria_dano() {
  static const CategoriaDano categoria;
  return categoria;
}

std::error_code make_error_code(Dano dano) { return {static_cast<int>(dano), categoria_dano()}; }

std::string causa_de_escritura(const std::error_code& causa) { return archivos::texto_de(causa); }

std::ostream& operator<<(std::ostream& os, const ErrorArchivo& e) { return os << e.mensaje; }
std::ostream& operator<<(std::ostream& os, const ErrorEscritura& e) { return os << e.mensaje; }

fs::path dir_por_defecto() {
  // The folder the user named, byte for byte: a name that is not UTF-8 is still that folder,
  // never another community's.
  if (auto home = base::entorno::en_bruto("ORMELAN_HOME")) return fs::path(*home);
  if (auto home = base::entorno::variable("HOME")) return fs::path(*home) / ".ormelan";
  return fs::path(".") / ".ormelan";
}

std::string hex(const Id& id) { return base::hex::encode(id); }

std::optional<Id> deshex(std::string_view texto) {
  if (!compact::is_utf8(texto)) return std::nullopt;
  texto = base::texto::recortar(texto);
  if (texto.size() != 64) return std::nullopt;
  auto bytes = base::hex::decode(texto);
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

std::string_view nombre(Entrada entrada) {
  switch (entrada) {
    case Entrada::Constitucion:
      return kConstitucion;
    case Entrada::Padron:
      return kPadron;
    case Entrada::Actual:
      return kActual;
    case Entrada::Libro:
      return kLibro;
    case Entrada::Asambleas:
      return kAsambleas;
    case Entrada::Actas:
      return kActas;
    case Entrada::Claves:
      return kClaves;
    case Entrada::Cas:
      return kCas;
    case Entrada::Testigo:
      return kTestigo;
    case Entrada::Secretos:
      return kSecretos;
    case Entrada::Cerrojo:
      return kCerrojo;
  }
  return kCerrojo;
}

std::string nombre_semilla(std::string_view alias) {
  return en(kClaves, std::string(alias) + std::string(kExtensionSemilla));
}

fs::path Almacen::ruta_de(Entrada entrada) const { return dir_ / nombre(entrada); }

fs::path Almacen::ruta_de(Entrada carpeta, const Id& id) const {
  return dir_ / nombre(carpeta) / hex(id);
}

bool Almacen::hay(Entrada entrada) const { return existe(ruta_de(entrada)); }

bool Almacen::hay_asamblea(const Id& id) const { return existe(ruta_de(Entrada::Asambleas, id)); }

Lectura<bool> Almacen::hay_acta(const Id& id) const {
  std::error_code e;
  const fs::file_status minutas = fs::symlink_status(ruta_de(Entrada::Actas, id), e);
  if (minutas.type() == fs::file_type::not_found) return false;
  if (e)
    return fallo(Falta::Ilegible, std::string(kActas), ruta_de(Entrada::Actas), e,
                 fmt::format("{}: {}", ruta_de(Entrada::Actas).string(), e.message()));
  return true;
}

bool Almacen::hay_actual() const { return hay(Entrada::Actual); }
bool Almacen::hay_testigo() const { return hay(Entrada::Testigo); }
bool Almacen::hay_cerrojo() const { return hay(Entrada::Cerrojo); }

std::string Almacen::donde_constitucion() const { return ruta_de(Entrada::Constitucion).string(); }
std::string Almacen::donde_testigo() const { return ruta_de(Entrada::Testigo).string(); }
std::string Almacen::donde_claves() const { return ruta_de(Entrada::Claves).string(); }

std::string Almacen::donde_asamblea(const Id& id) const {
  return ruta_de(Entrada::Asambleas, id).string();
}

std::string Almacen::donde_acta(const Id& asamblea) const {
  return ruta_de(Entrada::Actas, asamblea).string();
}

namespace {

// What stands at the entry, a link followed: nothing, or whatever `clase` accepts.
template <typename Clase>
bool nada_o(const fs::path& ruta, Clase&& clase) {
  if (!existe(ruta)) return true;
  std::error_code e;
  return clase(fs::status(ruta, e));
}

}  // namespace

Escritura<void> Almacen::convocable() const {
  for (Entrada carpeta : {Entrada::Asambleas, Entrada::Cas})
    if (!nada_o(ruta_de(carpeta), [](const fs::file_status& f) { return fs::is_directory(f); }))
      return tropiezo(Tropiezo::Ocupado, ruta_de(carpeta),
                      fmt::format("{} no es una carpeta: la convocatoria se escribe ahí",
                                  ruta_de(carpeta).string()));
  return {};
}

Escritura<void> Almacen::actual_reemplazable() const {
  const fs::path ruta = ruta_de(Entrada::Actual);
  if (nada_o(ruta, [](const fs::file_status& f) { return fs::is_regular_file(f); })) return {};
  return tropiezo(
      Tropiezo::Ocupado, ruta,
      fmt::format("{} no es un archivo: ahí se apunta la asamblea en curso", ruta.string()));
}

std::optional<std::string_view> Almacen::archivo_de_ayllu() const {
  for (Entrada entrada : {Entrada::Constitucion, Entrada::Padron})
    if (hay(entrada)) return nombre(entrada);
  return std::nullopt;
}

Escritura<std::optional<Cerrojo>> Almacen::tomar_cerrojo() const {
  auto tomado = archivo::bloquear_archivo_libre(dir_ / kCerrojo);
  // A failure to open it is told as every lock's is.
  if (!tomado) return std::unexpected(cerrojo_de(std::unexpected(tomado.error())).error());
  if (!*tomado) return std::nullopt;
  return std::optional<Cerrojo>(std::move(**tomado));
}

void Almacen::quitar_cerrojo() const {
  std::error_code e;
  fs::remove(dir_ / kCerrojo, e);
}

Ocupacion Almacen::ocupacion() const {
  std::error_code e;
  const fs::file_status estado = fs::symlink_status(dir_, e);
  if (!fs::exists(estado)) return {};
  if (!fs::is_directory(estado)) return {Ocupacion::Estado::No_es_carpeta, {}, {}};
  for (fs::directory_iterator it(dir_, e), fin; !e && it != fin; it.increment(e))
    if (it->path().filename() != kCerrojo)
      return {Ocupacion::Estado::Ocupada, it->path().filename().native(), {}};
  if (e) return {Ocupacion::Estado::Ilegible, {}, e};
  return {Ocupacion::Estado::Libre, {}, {}};
}

Escritura<Cerrojo> Almacen::bloquear() const {
  TRY(archivos::crear_carpeta(dir_));
  // The book's temporary files hold a copy of the chain seed.
  return cerrojo_de(archivo::bloquear_y_limpiar(dir_, kCarpetas, kCerrojo));
}

Escritura<void> Almacen::init() const {
  for (std::string_view carpeta : kCarpetas) TRY(archivos::crear_carpeta(dir_ / carpeta));
  return {};
}

template <typename T, typename Deserializar>
Lectura<T> Almacen::leer(std::string nombre, std::string_view palabra,
                         Deserializar&& deserializar) const {
  const fs::path ruta = dir_ / nombre;
  const auto bytes = archivo::leer_entero(ruta, kLimiteRegistro);
  if (!bytes)
    return al_leer(bytes.error(), std::move(nombre),
                   fmt::format("no hay {} en {}", palabra, ruta.string()));
  auto valor = deserializar(*bytes);
  if (!valor)
    return danado(std::move(nombre), ruta, dano_de(valor.error()),
                  fmt::format("{} corrupto", palabra));
  return *std::move(valor);
}

Lectura<kelmo_ayllu::ActaConstitucional> Almacen::constitucion() const {
  return leer<kelmo_ayllu::ActaConstitucional>(std::string(kConstitucion), "constitucion",
                                               kelmo_ayllu::ActaConstitucional::deserializar);
}

Escritura<void> Almacen::guardar_constitucion(const kelmo_ayllu::ActaConstitucional& acta) const {
  return guardar(dir_ / kConstitucion,
                 legible(acta.serializar(), acta, kelmo_ayllu::ActaConstitucional::deserializar));
}

Lectura<std::vector<kelmo_core::Identity>> Almacen::padron() const {
  return leer<std::vector<kelmo_core::Identity>>(
      std::string(kPadron), "padron", compact::deserializar<std::vector<kelmo_core::Identity>>);
}

Lectura<std::vector<kelmo_core::Identity>> Almacen::padron(
    const kelmo_ayllu::Constitucion& constitucion) const {
  auto padron = TRY(this->padron());
  const auto& miembros = constitucion.miembros;
  for (const kelmo_core::Identity& identidad : padron)
    if (std::find(miembros.begin(), miembros.end(), identidad.id()) == miembros.end())
      return danado(std::string(kPadron), dir_ / kPadron, Dano::FueraDeLaConstitucion,
                    fmt::format("padron corrupto: la llave de {} no es la de ningún miembro de "
                                "la constitución",
                                base::texto::comillas(identidad.name)));
  return padron;
}

Escritura<void> Almacen::guardar_padron(std::span<const kelmo_core::Identity> padron) const {
  const std::vector<kelmo_core::Identity> valor(padron.begin(), padron.end());
  return guardar(dir_ / kPadron, legible(compact::serializar(valor), valor,
                                         compact::deserializar<std::vector<kelmo_core::Identity>>));
}

Lectura<Id> Almacen::actual() const {
  const fs::path ruta = dir_ / kActual;
  const auto bytes = archivo::leer_entero(ruta, kLimiteActual);
  // Only a missing pointer means that no assembly is in course; one that cannot be read
  // says why, and one that holds no id is corrupt, so that nobody calls a new assembly over
  // the one in course.
  if (!bytes) {
    const std::error_code& causa = bytes.error().causa;
    if ((causa == std::errc::no_such_file_or_directory && nada_en(ruta)) ||
        causa == std::errc::not_a_directory)
      return fallo(Falta::Ausente, std::string(kActual), ruta, causa,
                   "no hay asamblea en curso (convoca una)");
    return al_leer(bytes.error(), std::string(kActual), {});
  }
  const std::string_view texto = base::as_text(*bytes);
  const auto id = compact::is_utf8(texto) ? deshex(base::texto::recortar(texto)) : std::nullopt;
  if (!id)
    return danado(std::string(kActual), ruta, Dano::NoEsId,
                  "el puntero \u00abactual\u00bb esta corrupto");
  return *id;
}

Escritura<void> Almacen::fijar_actual(const Id& asamblea) const {
  return escribir(dir_ / kActual, base::as_bytes(hex(asamblea)), kPublico);
}

Lectura<ormelan_core::Asamblea> Almacen::asamblea(const Id& id) const {
  return leer<ormelan_core::Asamblea>(en(kAsambleas, hex(id)), "asamblea",
                                      ormelan_core::Asamblea::deserializar);
}

Escritura<Id> Almacen::guardar_asamblea(const ormelan_core::Asamblea& asamblea) const {
  const Id id = asamblea.id();
  TRY(guardar(dir_ / kAsambleas / hex(id), asamblea.serializar()));
  return id;
}

std::vector<Id> Almacen::asambleas() const { return listar_ids(kAsambleas); }

Lectura<ormelan_core::ActaAsamblea> Almacen::acta(const Id& asamblea) const {
  return leer<ormelan_core::ActaAsamblea>(en(kActas, hex(asamblea)), "acta",
                                          ormelan_core::ActaAsamblea::deserializar);
}

Escritura<void> Almacen::guardar_acta(const ormelan_core::ActaAsamblea& acta) const {
  return guardar(dir_ / kActas / hex(acta.cuerpo.convocatoria), acta.serializar());
}

std::vector<Id> Almacen::actas() const { return listar_ids(kActas); }

Lectura<marlit_core::Registro> Almacen::libro() const { return TRY(estado_libro()).registro; }

Lectura<LibroEnDisco> Almacen::estado_libro() const {
  EstadoLibro estado =
      TRY(leer<EstadoLibro>(std::string(kLibro), "libro", compact::deserializar<EstadoLibro>));
  // A seed that gives no key of the book's chain is a state file that holds no book.
  auto par = marlit_kelmo::par_de_identidad(estado.semilla);
  if (!par)
    return danado(std::string(kLibro), dir_ / kLibro, Dano::SemillaCero, par.error().display());
  auto libro = marlit_core::Registro::desde_entradas_con_par(
      std::move(estado.libro), estado.genesis, std::move(*par),
      marlit_core::entradas_firmadas(std::move(estado.entradas)));
  if (!libro)
    return danado(std::string(kLibro), dir_ / kLibro, Dano::SemillaAjena,
                  std::string(display(libro.error())));
  return LibroEnDisco{
      .semilla = estado.semilla, .registro = *std::move(libro), .ruta = dir_ / kLibro};
}

Escritura<void> Almacen::guardar_libro(const base::ByteArray<32>& semilla,
                                       const marlit_core::Registro& registro) const {
  TRY(reemplazable(dir_ / kLibro));
  // The state holds the chain seed: only its owner may read it.
  return guardar(dir_ / kLibro, marlit_core::serializar_estado(semilla, registro), kSecreto);
}

Lectura<base::ByteArray<32>> Almacen::semilla_libro() const {
  return TRY(leer<EstadoLibro>(std::string(kLibro), "libro", compact::deserializar<EstadoLibro>))
      .semilla;
}

bool Almacen::hay_libro() const { return existe(dir_ / kLibro); }

bool Almacen::hay_ayllu() const {
  std::error_code e;
  return fs::symlink_status(dir_ / kConstitucion, e).type() != fs::file_type::not_found;
}

bool Almacen::hay_rastro_de_ayllu() const {
  for (Entrada entrada : {Entrada::Padron, Entrada::Actual, Entrada::Libro})
    if (hay(entrada)) return true;
  return !asambleas().empty() || !actas().empty();
}

Lectura<base::ByteArray<32>> Almacen::semilla(std::string_view alias) const {
  const std::string nombre = std::string(alias) + std::string(kExtensionSemilla);
  const std::string en_claves = en(kClaves, nombre);
  const fs::path ruta = dir_ / kClaves / nombre;
  std::string desconocido =
      fmt::format("no conozco a {} (no hay claves/{}.seed)", base::texto::comillas(alias), alias);
  // An alias that is no file name names no file of `claves`.
  if (!alias_valido(alias))
    return fallo(Falta::Ausente, en_claves, ruta,
                 std::make_error_code(std::errc::no_such_file_or_directory), desconocido);
  std::string corta = fmt::format("la semilla de {} ({}) no mide 32 bytes",
                                  base::texto::comillas(alias), en_claves);
  const auto bytes = archivo::leer_entero(ruta, kLimiteSemilla);
  if (!bytes && bytes.error().causa == archivo::Fallo::Excede)
    return danado(en_claves, ruta, Dano::Medida, std::move(corta));
  if (!bytes) return al_leer(bytes.error(), en_claves, std::move(desconocido));
  if (bytes->size() != 32) return danado(en_claves, ruta, Dano::Medida, std::move(corta));
  base::ByteArray<32> semilla{};
  std::copy(bytes->begin(), bytes->end(), semilla.begin());
  return semilla;
}

Escritura<void> Almacen::guardar_semilla(std::string_view alias,
                                         const base::ByteArray<32>& semilla) const {
  const fs::path carpeta = dir_ / kClaves;
  if (!alias_valido(alias))
    return tropiezo(
        Tropiezo::Nombre, carpeta,
        fmt::format("el alias {} no sirve de nombre de archivo", base::texto::comillas(alias)));
  TRY(archivos::crear_carpeta(carpeta));
  return escribir(carpeta / (std::string(alias) + std::string(kExtensionSemilla)), semilla,
                  kSecreto);
}

Lectura<kelmo_core::Keypair> Almacen::keypair(std::string_view alias) const {
  return kelmo_core::Keypair::from_seed(TRY(semilla(alias)));
}

std::vector<Almacen::ClaveLeida> Almacen::claves() const {
  std::vector<ClaveLeida> out;
  std::error_code e;
  for (fs::directory_iterator it(dir_ / kClaves, e), end; !e && it != end; it.increment(e)) {
    std::string nombre = texto_de_nombre(it->path());
    if (!nombre.ends_with(kExtensionSemilla)) continue;
    std::string alias = nombre.substr(0, nombre.size() - kExtensionSemilla.size());
    auto leida = semilla(alias);
    // The permissions of the file the seed was read from, a link followed: a seed that others
    // may read lets them sign as its member.
    std::optional<fs::path> abierta;
    std::error_code sin_estado;
    const auto estado = fs::status(it->path(), sin_estado);
    constexpr auto kDeOtros = fs::perms::group_read | fs::perms::others_read;
    if (leida && !sin_estado && (estado.permissions() & kDeOtros) != fs::perms::none)
      abierta = it->path();
    out.push_back({std::move(nombre), std::move(alias), std::move(leida), std::move(abierta)});
  }
  return out;
}

// (alias, identity id) of every readable seed, sorted by alias and then by id.
std::vector<std::pair<std::string, kelmo_core::IdentityId>> Almacen::usables_de(
    const std::vector<ClaveLeida>& claves) {
  std::vector<std::pair<std::string, kelmo_core::IdentityId>> out;
  for (const auto& clave : claves)
    if (clave.semilla)
      out.emplace_back(clave.alias, kelmo_core::Keypair::from_seed(*clave.semilla).identity_id());
  std::stable_sort(out.begin(), out.end());
  return out;
}

// The seeds that cannot be read, hidden files aside, each with its error, sorted by alias.
std::vector<std::pair<std::string, ErrorArchivo>> Almacen::fallidas_de(
    std::vector<ClaveLeida>&& claves) {
  std::vector<std::pair<std::string, ErrorArchivo>> out;
  for (auto& clave : claves)
    if (!clave.semilla && !clave.nombre.starts_with('.'))
      out.emplace_back(std::move(clave.alias), std::move(clave.semilla.error()));
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

std::vector<std::pair<std::string, kelmo_core::IdentityId>> Almacen::alias() const {
  return usables_de(claves());
}

std::vector<std::pair<std::string, ErrorArchivo>> Almacen::semillas_fallidas() const {
  return fallidas_de(claves());
}

Semillas Almacen::semillas() const {
  auto leidas = claves();
  auto usables = usables_de(leidas);
  std::vector<std::pair<std::string, fs::path>> abiertas;
  for (const ClaveLeida& clave : leidas)
    if (clave.abierta) abiertas.emplace_back(clave.alias, *clave.abierta);
  std::sort(abiertas.begin(), abiertas.end());
  return {.usables = std::move(usables),
          .fallidas = fallidas_de(std::move(leidas)),
          .abiertas = std::move(abiertas)};
}

std::optional<std::string> Almacen::alias_de(const kelmo_core::IdentityId& id) const {
  for (auto& [alias, identidad] : this->alias())
    if (identidad == id) return alias;
  return std::nullopt;
}

Escritura<format::cable::Hash> Almacen::cas_guardar(base::ByteView bytes) const {
  const fs::path carpeta = dir_ / kCas;
  TRY(archivos::crear_carpeta(carpeta));
  auto guardado = marlit_contenido::guardar(carpeta, bytes, kPublico);
  if (!guardado) return no_escrito(guardado.error().ruta, guardado.error().causa);
  return *guardado;
}

namespace {
// Where an entered body waits for its entry: beside its place, under a name that is no hash.
fs::path preparado(const fs::path& carpeta, const format::cable::Hash& hash) {
  return marlit_contenido::ruta_de(carpeta, hash).concat(".preparado");
}
}  // namespace

Escritura<format::cable::Hash> Almacen::cas_preparar(base::ByteView bytes) const {
  const fs::path carpeta = dir_ / kCas;
  TRY(archivos::crear_carpeta(carpeta));
  const format::cable::Hash hash = format::cable::hash(bytes);
  TRY(escribir(preparado(carpeta, hash), bytes, kPublico));
  return hash;
}

Escritura<void> Almacen::cas_poner(const format::cable::Hash& hash) const {
  const fs::path carpeta = dir_ / kCas;
  const fs::path destino = marlit_contenido::ruta_de(carpeta, hash);
  std::error_code error;
  fs::rename(preparado(carpeta, hash), destino, error);
  if (error) return no_escrito(destino, error);
  archivo::sincronizar_carpeta(carpeta);
  return {};
}

void Almacen::cas_descartar(const format::cable::Hash& hash) const {
  std::error_code error;
  fs::remove(preparado(dir_ / kCas, hash), error);
}

std::vector<format::cable::Hash> Almacen::cas_preparados() const {
  std::vector<format::cable::Hash> out;
  constexpr std::string_view kSufijo = ".preparado";
  std::error_code e;
  for (fs::directory_iterator it(dir_ / kCas, e), end; !e && it != end; it.increment(e)) {
    const std::string nombre = texto_de_nombre(it->path());
    if (!nombre.ends_with(kSufijo)) continue;
    const std::string_view raiz =
        std::string_view(nombre).substr(0, nombre.size() - kSufijo.size());
    if (auto hash = base::hex::decode_lowercase<32>(raiz)) out.push_back(*hash);
  }
  std::sort(out.begin(), out.end());
  return out;
}

Lectura<base::Bytes> Almacen::cas_leer_preparado(const format::cable::Hash& hash) const {
  const std::string nombre = en(kCas, hex(hash) + ".preparado");
  const fs::path ruta = preparado(dir_ / kCas, hash);
  auto bytes = archivo::leer_entero(ruta, marlit_contenido::kLimite);
  if (!bytes)
    return al_leer(bytes.error(), nombre,
                   fmt::format("no tengo el cuerpo preparado {}", hex(hash).substr(0, 12)));
  if (format::cable::hash(*bytes) != hash)
    return danado(nombre, ruta, Dano::Alterado,
                  fmt::format("el cuerpo preparado {} esta CORRUPTO", hex(hash).substr(0, 12)));
  return *std::move(bytes);
}

Lectura<base::Bytes> Almacen::cas_leer(const format::cable::Hash& hash) const {
  const std::string corto = hex(hash).substr(0, 12);
  auto leido = marlit_contenido::leer(dir_ / kCas, hash);
  if (leido) return *std::move(leido);
  const archivo::Error& error = leido.error().archivo;
  // Anything longer than any content is unreadable, named with its path and the cause.
  if (leido.error().alterado)
    return danado(en(kCas, hex(hash)), error.ruta, Dano::Alterado,
                  fmt::format("el cuerpo {} esta CORRUPTO", corto));
  return al_leer(error, en(kCas, hex(hash)), fmt::format("no tengo el cuerpo {}", corto));
}

std::vector<format::cable::Hash> Almacen::cas_listar() const { return listar_ids(kCas); }

fs::path Almacen::ruta_cas() const { return ruta_de(Entrada::Cas); }

Lectura<std::optional<Leido>> Almacen::testigo(size_t limite) const {
  const fs::path ruta = ruta_de(Entrada::Testigo);
  auto bytes = archivo::leer_entero(ruta, limite);
  if (bytes) return Leido{*std::move(bytes), std::string(kTestigo), ruta};
  ErrorArchivo error = error_al_leer(bytes.error(), std::string(kTestigo), {});
  if (error.falta == Falta::Ausente) return std::optional<Leido>();
  return std::unexpected(std::move(error));
}

Escritura<void> Almacen::guardar_testigo(base::ByteView bytes) const {
  TRY(reemplazable(ruta_de(Entrada::Testigo)));
  // The heads are the local witness's memory: only their owner writes or reads them.
  return escribir(ruta_de(Entrada::Testigo), bytes, kSecreto);
}

Escritura<std::string> Almacen::apartar_testigo(std::string_view sello) const {
  const fs::path ruta = ruta_de(Entrada::Testigo);
  const std::string base = fmt::format("{}.apartado-{}", kTestigo, sello);
  for (int intento = 1; intento < 1000; ++intento) {
    std::string nombre = intento == 1 ? base : fmt::format("{}-{}", base, intento);
    const fs::path destino = dir_ / nombre;
    if (::renameat2(AT_FDCWD, ruta.c_str(), AT_FDCWD, destino.c_str(), RENAME_NOREPLACE) == 0) {
      archivo::sincronizar_carpeta(dir_);
      return nombre;
    }
    if (errno != EEXIST) {
      const std::error_code causa(errno, std::generic_category());
      return tropiezo(Tropiezo::Sistema, ruta,
                      fmt::format("no pude apartar {}: {}", ruta.string(), causa.message()), causa);
    }
  }
  return tropiezo(Tropiezo::Ocupado, ruta,
                  fmt::format("no encuentro un nombre libre para apartar {}", ruta.string()),
                  std::make_error_code(std::errc::file_exists));
}

std::vector<Leido> Almacen::testigos_apartados(size_t limite) const {
  const std::string prefijo = fmt::format("{}.apartado-", kTestigo);
  std::vector<std::string> nombres;
  std::error_code e;
  for (fs::directory_iterator it(dir_, e), end; !e && it != end; it.increment(e)) {
    std::string nombre = texto_de_nombre(it->path());
    if (nombre.starts_with(prefijo)) nombres.push_back(std::move(nombre));
  }
  std::sort(nombres.begin(), nombres.end());
  std::vector<Leido> leidos;
  for (std::string& nombre : nombres)
    if (auto bytes = archivo::leer_entero(dir_ / nombre, limite))
      leidos.push_back(Leido{*std::move(bytes), nombre, dir_ / nombre});
  return leidos;
}

Lectura<Leido> leer_archivo(const fs::path& ruta, size_t limite) {
  auto bytes = archivo::leer_entero(ruta, limite);
  if (bytes) return Leido{*std::move(bytes), ruta.string(), ruta};
  return al_leer(bytes.error(), ruta.string(), fmt::format("{}: no está", ruta.string()));
}

Lectura<Leido> Almacen::leer_sobre(std::string_view nombre, size_t limite) const {
  std::string archivo = en(kSecretos, nombre);
  const fs::path ruta = dir_ / kSecretos / nombre;
  const std::error_code ausente = std::make_error_code(std::errc::no_such_file_or_directory);
  // A name that is not one file name names no envelope of the folder.
  if (!archivo::es_componente(nombre))
    return fallo(Falta::Ausente, std::move(archivo), ruta, ausente, ausente.message());
  auto bytes = archivo::leer_entero(ruta, limite);
  if (bytes) return Leido{*std::move(bytes), std::move(archivo), ruta};
  ErrorArchivo error = error_al_leer(bytes.error(), std::move(archivo), {});
  // Missing, it is told as the system tells it.
  if (error.falta == Falta::Ausente) error.mensaje = archivo::display(bytes.error());
  error.ruta = ruta;
  return std::unexpected(std::move(error));
}

Escritura<void> Almacen::guardar_sobre(std::string_view nombre, base::ByteView bytes) const {
  const fs::path carpeta = dir_ / kSecretos;
  if (!archivo::es_componente(nombre))
    return tropiezo(
        Tropiezo::Nombre, carpeta,
        fmt::format("el sobre {} no sirve de nombre de archivo", base::texto::comillas(nombre)));
  TRY(archivos::crear_carpeta(carpeta));
  // Only the application writes here, always under the folder's lock: what a killed vote
  // left behind can go.
  (void)archivo::limpiar_temporales(carpeta);
  TRY(reemplazable(carpeta / nombre));
  return escribir(carpeta / nombre, bytes, kSecreto);
}

Escritos::~Escritos() {
  std::error_code e;
  for (auto it = nuevos_.rbegin(); it != nuevos_.rend(); ++it) fs::remove(*it, e);
}

void Escritos::antes_de(Entrada carpeta, const Id& id) {
  const fs::path archivo = almacen_.ruta_de(carpeta, id);
  if (!existe(archivo.parent_path())) nuevos_.push_back(archivo.parent_path());
  if (!existe(archivo)) nuevos_.push_back(archivo);
}

std::vector<Id> Almacen::listar_ids(std::string_view carpeta) const {
  std::vector<Id> out;
  std::error_code e;
  for (fs::directory_iterator it(dir_ / carpeta, e), end; !e && it != end; it.increment(e)) {
    // Only names the store itself writes: exactly 64 lowercase hex digits. Any other
    // spelling would name a different file than the one the id is read from.
    if (auto id = base::hex::decode_lowercase<32>(texto_de_nombre(it->path()))) out.push_back(*id);
  }
  return out;
}

}  // namespace ormelan_store
