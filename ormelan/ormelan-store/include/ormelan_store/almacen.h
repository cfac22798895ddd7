// The community folder on disk: the signed constitution, the roll, the pointer to the
// assembly in course, the assemblies, the minutes, the book's state, the members' seeds
// and a content-addressed store. `Almacen` is only the folder's path; every operation
// reads or writes whole files and returns a value or a typed error that reads as a ready-made
// message in Spanish. A reader's error (`ErrorArchivo`) tells a missing file from one that is
// there and cannot be read or does not hold its record, and names the file; a writer's
// (`ErrorEscritura`) tells why the file was not written, and names it. Callers ask the folder
// what they need to know by name (`hay_libro`, `convocable`, `donde_acta`); no caller probes
// its entries or spells its paths.
//
// Thread-safety: an `Almacen` holds nothing but its path and may be shared. Every file is
// written to a temporary file in the same folder, flushed to disk and renamed over its
// target, so a reader meets either the old or the new content, never a torn one, even when
// the writer is killed; a file of the folder that is a link to a file elsewhere is that file
// for writers as for readers, replaced in its own folder, and the link stays. Every read takes only
// a regular file and at most a size fitting it, so a pipe, a device or a huge file in the folder
// gives an error naming it. A read-modify-write of the folder (a presence, a vote, a signature)
// must hold the folder's lock (`bloquear`) from the read to the write, so that jobs of this process
// and of others using the same folder do not overwrite each other's changes.
#pragma once

#include <archivo/archivo.h>
#include <base/bytes.h>
#include <format/cable.h>
#include <kelmo_ayllu/constitucion.h>
#include <kelmo_core/identity.h>
#include <marlit_core/estado.h>
#include <marlit_core/registro.h>
#include <ormelan_core/acta.h>
#include <ormelan_core/asamblea.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace ormelan_store {

using Id = base::ByteArray<32>;

// The entries of the folder: the store's records, the application's own witness-head file and
// envelope folder, and the lock file. Callers name only the folders of ids they write into
// (`Escritos::antes_de`).
enum class Entrada : uint8_t {
  Constitucion,
  Padron,
  Actual,
  Libro,
  Asambleas,
  Actas,
  Claves,
  Cas,
  Testigo,
  Secretos,
  Cerrojo,
};

// An entry's name in the folder (`libro.estado`), as a message names it alone.
std::string_view nombre(Entrada entrada);
// The seed file of a member inside the folder ("claves/ana.seed"), as messages name it.
std::string nombre_semilla(std::string_view alias);

// What went wrong with a file the folder should hold.
enum class Falta : uint8_t {
  Ausente,   // nothing stands at its path
  Ilegible,  // something stands there that cannot be read: a folder, a pipe, a device, a
             // file without read permission or larger than any such file can be
  Danado,    // it was read, and its bytes are not what the file holds
};

// Why the bytes of a file are not what it holds, as error codes of the store's own category,
// worded in plain Spanish ("termina antes de tiempo").
enum class Dano : uint8_t {
  Cortado = 1,            // the record ends before its last field
  NoEsRegistro,           // the bytes are not the record's encoding
  NoEsId,                 // the pointer holds no assembly's id
  Medida,                 // a seed that is not 32 bytes long
  Alterado,               // a stored content whose bytes no longer give the hash it is filed under
  SemillaCero,            // the book's chain seed is 32 zero bytes
  SemillaAjena,           // the book's chain seed is not the key of the book's chain
  FueraDeLaConstitucion,  // a roll entry whose key is no member's of the constitution
  CabezaSinFirma,         // a witness head whose signature is not that of the key it names
};

const std::error_category& categoria_dano();
std::error_code make_error_code(Dano dano);

// A file of the folder that could not be read or used: what went wrong, which file (its path
// inside the folder, with "/" between folder and name, and its full path), the cause (the
// system's error for a file that cannot be read, a `Dano` for one that was read) and the
// store's message. The message is what a caller shows: "no hay {} en {}" for a missing
// record file, "{} corrupto" for one that does not decode, the path, ": " and the cause for
// one that cannot be read (for a link that leads nowhere, "es un enlace a {destino}, que no
// lleva a ningún archivo"), and each operation's own texts; the error reads as it wherever a
// message text is expected, so a caller that only shows it needs nothing more.
struct ErrorArchivo {
  Falta falta = Falta::Ausente;
  std::string archivo;
  std::filesystem::path ruta;
  std::error_code causa;
  std::string mensaje;
  // Where the link standing at the file's path leads, when it leads nowhere (as when the file
  // lives on a stick that is not plugged in); empty otherwise.
  std::filesystem::path enlace = {};

  // The same file found, by a reader who keeps its format, not to hold what it should: the
  // cause and that reader's message.
  ErrorArchivo danado(std::error_code por, std::string texto) const;

  const std::string& display() const { return mensaje; }
  operator const std::string&() const { return mensaje; }

  friend bool operator==(const ErrorArchivo& e, std::string_view texto) {
    return e.mensaje == texto;
  }
  friend bool operator==(const ErrorArchivo&, const ErrorArchivo&) = default;
  friend std::ostream& operator<<(std::ostream& os, const ErrorArchivo& e);
};

template <typename T>
using Lectura = std::expected<T, ErrorArchivo>;

// The file `archivo`, at `ruta`, found by a reader who keeps its format not to hold what it
// should: the cause and that reader's message. Both an error of the file and the file read
// whole tell its damage through it, so that the two read alike.
inline ErrorArchivo archivo_danado(std::string archivo, std::filesystem::path ruta,
                                   std::error_code por, std::string texto) {
  return {Falta::Danado, std::move(archivo), std::move(ruta), por, std::move(texto)};
}

inline ErrorArchivo ErrorArchivo::danado(std::error_code por, std::string texto) const {
  return archivo_danado(archivo, ruta, por, std::move(texto));
}

// A file of the application's own formats (the witness heads, an envelope) read whole: its
// bytes, and which file they came from, so that its reader tells bytes that do not hold what
// the file should as the store tells a damaged file.
struct Leido {
  base::Bytes bytes;
  std::string archivo;  // its path inside the folder, "/" between folder and name
  std::filesystem::path ruta;

  ErrorArchivo danado(std::error_code por, std::string texto) const {
    return archivo_danado(archivo, ruta, por, std::move(texto));
  }

  friend bool operator==(const Leido&, const Leido&) = default;
};

// A file a person names by its path, outside any community folder (the witness heads or the
// certificate given to a check), read whole up to `limite` bytes as the folder's own files
// are read: missing only when nothing at all stands at its path, a link that leads nowhere
// naming where it leads, anything else that cannot be read with its cause. Its `archivo` is
// the path as given.
Lectura<Leido> leer_archivo(const std::filesystem::path& ruta, size_t limite);

// Why a file of the folder was not written.
enum class Tropiezo : uint8_t {
  Sistema,      // the system refused the write or a folder for it: `causa` (no space left, no
                // permission, a read-only disk)
  Ocupado,      // something stands at the path that is not what is written there (a link, a
                // folder where a file goes, a file where a folder goes): it is left as it was,
                // never written over what could not be read
  NoSerializa,  // the value has no encoding that reads back as it
  Nombre,       // an alias or an envelope's name that is not one file name
};

// A file of the folder that was not written: why, which path (the file the write was for, or
// the folder or entry that stood in its way), the system's cause when it refused, and the
// store's message: "no pude escribir {ruta}: {causa en palabras}" for a file the system would
// not take, the folder, ": " and the cause for a folder it would not make, the path and what
// stands there for what is not written over, and each operation's own texts. Like a reader's
// error it reads as its message wherever a text is expected.
struct ErrorEscritura {
  Tropiezo tropiezo = Tropiezo::Sistema;
  std::filesystem::path ruta;
  std::error_code causa;
  std::string mensaje;

  const std::string& display() const { return mensaje; }
  operator const std::string&() const { return mensaje; }

  friend bool operator==(const ErrorEscritura& e, std::string_view texto) {
    return e.mensaje == texto;
  }
  friend bool operator==(const ErrorEscritura&, const ErrorEscritura&) = default;
  friend std::ostream& operator<<(std::ostream& os, const ErrorEscritura& e);
};

template <typename T>
using Escritura = std::expected<T, ErrorEscritura>;

// The system's refusal of a write in plain words, as the store's messages word it: "no queda
// espacio en el disco", "no hay permiso para escribir ahí", "el disco es solo de lectura";
// any other as the system words it. For whoever writes beside the folder (a new community's
// folder, made beside its target) and tells its failures as the store does.
std::string causa_de_escritura(const std::error_code& causa);

// The folder to use, for the window and the commands alike: `ORMELAN_HOME` as it stands
// (its bytes unchanged, UTF-8 or not), else `HOME` joined with ".ormelan", else
// "./.ormelan". Nothing is created or checked.
std::filesystem::path dir_por_defecto();

// 64 lowercase hexadecimal characters.
std::string hex(const Id& id);
// White space trimmed from both ends, then exactly 64 hexadecimal digits of either case.
std::optional<Id> deshex(std::string_view texto);

struct AylluEnDisco {
  std::string nombre;  // the folder's name without its leading dots, or "ayllu"
  std::filesystem::path dir;

  friend bool operator==(const AylluEnDisco&, const AylluEnDisco&) = default;
};

// The base itself when it holds `constitucion.acta`, then every subfolder that does,
// sorted by name and then by path.
std::vector<AylluEnDisco> ayllus_en(const std::filesystem::path& base);
std::vector<AylluEnDisco> ayllus_por_defecto();

// One stored entry of the book's signed log, and the content of `libro.estado`: the
// registry's stored state (marlit_core/estado.h).
using marlit_core::EntradaPersistida;
using EstadoLibro = marlit_core::EstadoRegistro;

// The book as `libro.estado` holds it: the seed of its chain, which every write of the book
// keeps, and the registry built on that seed, read together from one read of the file, with
// the file's full path, so that whoever finds the book does not verify names the file read.
struct LibroEnDisco {
  base::ByteArray<32> semilla;
  marlit_core::Registro registro;
  std::filesystem::path ruta;
};

// The seeds of `claves`, from one walk of the folder: those `alias` gives and those
// `semillas_fallidas` gives, each by its own rules; and, of the usable ones, the aliases whose
// file other users of this computer may read (read permission for its group or for others),
// sorted, each with the file's full path.
struct Semillas {
  std::vector<std::pair<std::string, kelmo_core::IdentityId>> usables;
  std::vector<std::pair<std::string, ErrorArchivo>> fallidas;
  std::vector<std::pair<std::string, std::filesystem::path>> abiertas;
};

// The exclusive lock of one community folder, held until destroyed.
using Cerrojo = archivo::Cerrojo;

// What stands in a folder that a new community is to be moved into, besides its lock file.
struct Ocupacion {
  enum class Estado : uint8_t {
    Nada,           // nothing stands at the folder's path
    No_es_carpeta,  // something that is no folder stands there
    Libre,          // a folder holding nothing but, perhaps, its lock file
    Ocupada,        // a folder holding `primero`, and perhaps more
    Ilegible,       // a folder that could not be listed: `error`
  };
  Estado estado = Estado::Nada;
  std::string primero;  // the name of the first other entry listed
  std::error_code error;
};

class Almacen {
 public:
  explicit Almacen(std::filesystem::path dir) : dir_(std::move(dir)) {}

  // Whether anything at all stands at the assembly's file (a link, even one that leads
  // nowhere, a folder, a file of any kind).
  bool hay_asamblea(const Id& id) const;
  // Whether the assembly has minutes: anything at their file, even one that does not decode;
  // the folder of the minutes is unreadable when it cannot be looked into.
  Lectura<bool> hay_acta(const Id& id) const;
  // Whether anything at all stands at the pointer to the assembly in course, readable or not.
  bool hay_actual() const;
  // Whether anything at all stands at the witness-head file, readable or not.
  bool hay_testigo() const;
  // Whether the folder's lock file stands there.
  bool hay_cerrojo() const;

  // How a message names a file of the folder that was read whole and is sound, or was not
  // read at all: its path, as the platform shows it. They only name: nothing is opened. A
  // file that could not be read or written is named by its error (`ErrorArchivo::ruta`,
  // `ErrorEscritura::ruta`).
  std::string donde_constitucion() const;
  std::string donde_testigo() const;
  std::string donde_claves() const;
  std::string donde_asamblea(const Id& id) const;
  std::string donde_acta(const Id& asamblea) const;

  // Whether a call can be written: the folders it writes into (the assemblies', the contents')
  // are folders or not there yet, else `Tropiezo::Ocupado` naming the folder ("{} no es una
  // carpeta: la convocatoria se escribe ahí"). Asked before anything is written, so that a
  // refusal leaves the folder as it was.
  Escritura<void> convocable() const;
  // Whether the pointer to the assembly in course is a file (a link to one included) or
  // nothing, so that a call can replace it; else `Tropiezo::Ocupado` naming it ("{} no es un
  // archivo: ahí se apunta la asamblea en curso").
  Escritura<void> actual_reemplazable() const;
  // The first of a community's own files that stands in the folder, readable or not, by its
  // name: its constitution, else its roll.
  std::optional<std::string_view> archivo_de_ayllu() const;

  // Waits for and takes the folder's lock (the file `.cerrojo`, created with the folder),
  // then removes the temporary files that killed writers left in the folder and in its
  // `claves`, `asambleas`, `actas` and `cas`. A folder that cannot be created or a lock that
  // cannot be taken is told with its path, ": " and the cause in plain words, as every folder
  // the writers below fail to create.
  Escritura<Cerrojo> bloquear() const;

  // Takes only the lock file's lock, without waiting, for a folder made whole before it is
  // moved into place, or about to be removed: nothing is created but the lock file, nothing
  // cleared. Nothing when another holds the lock, as the live writer of that folder does.
  Escritura<std::optional<Cerrojo>> tomar_cerrojo() const;
  // Removes the lock file, from a folder that is about to be replaced whole.
  void quitar_cerrojo() const;
  // What stands in the folder besides its lock file.
  Ocupacion ocupacion() const;

  // Creates `claves`, `asambleas`, `actas` and `cas`.
  Escritura<void> init() const;

  Lectura<kelmo_ayllu::ActaConstitucional> constitucion() const;
  Escritura<void> guardar_constitucion(const kelmo_ayllu::ActaConstitucional& acta) const;

  Lectura<std::vector<kelmo_core::Identity>> padron() const;
  // The roll as a community uses it: read as `padron` does, then checked against the
  // constitution, whose members alone it may hold. An entry whose key is no member's (a roll
  // altered, or another community's) makes the roll damaged (`Dano::FueraDeLaConstitucion`,
  // the entry named in the message): nobody signs or counts by it.
  Lectura<std::vector<kelmo_core::Identity>> padron(
      const kelmo_ayllu::Constitucion& constitucion) const;
  Escritura<void> guardar_padron(std::span<const kelmo_core::Identity> padron) const;

  // "no hay asamblea en curso (convoca una)" only when the pointer is missing; a pointer
  // that cannot be read gives its path and the cause, and one that is not the text of an id
  // (not UTF-8 included) "el puntero «actual» esta corrupto".
  Lectura<Id> actual() const;
  Escritura<void> fijar_actual(const Id& asamblea) const;

  Lectura<ormelan_core::Asamblea> asamblea(const Id& id) const;
  // Returns the assembly id, the seal of its call.
  Escritura<Id> guardar_asamblea(const ormelan_core::Asamblea& asamblea) const;
  std::vector<Id> asambleas() const;

  Lectura<ormelan_core::ActaAsamblea> acta(const Id& asamblea) const;
  Escritura<void> guardar_acta(const ormelan_core::ActaAsamblea& acta) const;
  std::vector<Id> actas() const;

  Lectura<marlit_core::Registro> libro() const;
  // The book and its chain seed from one read, for whoever writes the book back; its errors
  // are those of `libro`.
  Lectura<LibroEnDisco> estado_libro() const;
  Escritura<void> guardar_libro(const base::ByteArray<32>& semilla,
                                const marlit_core::Registro& registro) const;
  Lectura<base::ByteArray<32>> semilla_libro() const;
  // Whether anything stands at the book's state (a link that leads nowhere included), as
  // `hay` tells: a book that is there and cannot be read is no book still to open.
  bool hay_libro() const;
  // Whether the folder holds a community: anything stands at its constitution's entry (a
  // link included, even one that leads nowhere), sound or damaged. The window shows a
  // folder without one as a community still to constitute, and `ormelan carpeta` answers
  // with it, so that whoever starts the window opens the folder the window would.
  bool hay_ayllu() const;
  // Whether the folder holds what only a constituted community leaves (its roll, its pointer,
  // its book, an assembly or minutes), its constitution aside: a constitution missing there was
  // lost, and constituting anew would put another community over this one's files.
  bool hay_rastro_de_ayllu() const;

  Lectura<base::ByteArray<32>> semilla(std::string_view alias) const;
  Escritura<void> guardar_semilla(std::string_view alias, const base::ByteArray<32>& semilla) const;
  Lectura<kelmo_core::Keypair> keypair(std::string_view alias) const;
  // (alias, identity id) of every readable seed, sorted by alias and then by id.
  std::vector<std::pair<std::string, kelmo_core::IdentityId>> alias() const;
  // The seed files of `claves` that `alias` leaves out because they cannot be read or hold no
  // seed (a folder, a link that leads nowhere, a file cut short), each with its error, sorted
  // by alias: their members are no longer anyone in this folder, and a caller says so.
  std::vector<std::pair<std::string, ErrorArchivo>> semillas_fallidas() const;
  // Both lists above from one walk of `claves`, each seed read once.
  Semillas semillas() const;
  std::optional<std::string> alias_de(const kelmo_core::IdentityId& id) const;

  Escritura<format::cable::Hash> cas_guardar(base::ByteView bytes) const;
  // An entered body is written in two steps, so that the store never holds a body whose entry
  // was never made: `cas_preparar` writes it whole beside its place, under a name no reader
  // takes for content, and `cas_poner` renames it into place once the book holds the entry
  // (a rename needs no room on the disk). `cas_descartar` takes a prepared body away again.
  Escritura<format::cable::Hash> cas_preparar(base::ByteView bytes) const;
  Escritura<void> cas_poner(const format::cable::Hash& hash) const;
  void cas_descartar(const format::cable::Hash& hash) const;
  // The bodies prepared and not put in place, by hash: those of entries cut short, whose book
  // may or may not hold them.
  std::vector<format::cable::Hash> cas_preparados() const;
  // The bytes of a prepared body, read as `cas_leer` reads a content: bytes that do not give
  // its hash are damaged (`Dano::Alterado`).
  Lectura<base::Bytes> cas_leer_preparado(const format::cable::Hash& hash) const;
  Lectura<base::Bytes> cas_leer(const format::cable::Hash& hash) const;
  std::vector<format::cable::Hash> cas_listar() const;
  // The content store's folder, for whoever keeps what it judged of its files while the folder
  // does not change.
  std::filesystem::path ruta_cas() const;

  // The application's witness-head file, whose format is the application's own: its bytes,
  // none when nothing at all stands at its path; anything else that cannot be read (a link
  // that leads nowhere included) is told with its path and the cause.
  Lectura<std::optional<Leido>> testigo(size_t limite) const;
  // Replaces the witness-head file whole, readable by its owner alone. Like every writer of
  // the store's history (the book, the envelopes), it refuses to replace anything at the path
  // that is not a regular file (a link, a folder), naming it: what cannot be read is never
  // written over.
  Escritura<void> guardar_testigo(base::ByteView bytes) const;
  // Moves the witness-head file aside under its name, ".apartado-" and `sello`, followed by
  // "-2", "-3"… when a file holds that name already (the move never replaces one), and
  // returns the name taken. A move that fails names the file with its cause; when no name
  // up to the 999th is free, the cause is `file_exists`.
  Escritura<std::string> apartar_testigo(std::string_view sello) const;
  // The witness-head files set aside (`apartar_testigo`), by name, each read whole up to
  // `limite` bytes: those that cannot be read are left out, for what they hold is only read as
  // far as it reads.
  std::vector<Leido> testigos_apartados(size_t limite) const;

  // One envelope file of the application's folder of sealed envelopes, read whole up to
  // `limite` bytes (`archivo::Fallo::Excede` past it): missing only when nothing stands at
  // its path; a link that leads nowhere is unreadable.
  Lectura<Leido> leer_sobre(std::string_view nombre, size_t limite) const;
  // Writes an envelope whole into that folder, creating it first, readable by its owner
  // alone; the temporary files of killed writers there are removed first. The caller holds
  // the lock.
  Escritura<void> guardar_sobre(std::string_view nombre, base::ByteView bytes) const;

 private:
  friend class Escritos;

  std::filesystem::path ruta_de(Entrada entrada) const;
  std::filesystem::path ruta_de(Entrada carpeta, const Id& id) const;
  bool hay(Entrada entrada) const;
  template <typename T, typename Deserializar>
  Lectura<T> leer(std::string archivo, std::string_view palabra, Deserializar&& deserializar) const;
  std::vector<Id> listar_ids(std::string_view carpeta) const;
  // Every seed file of `claves`, unsorted: its file name, its alias, what reading it gave, and
  // its full path when users other than its owner may read it.
  struct ClaveLeida {
    std::string nombre;
    std::string alias;
    Lectura<base::ByteArray<32>> semilla;
    std::optional<std::filesystem::path> abierta = std::nullopt;
  };
  std::vector<ClaveLeida> claves() const;
  static std::vector<std::pair<std::string, kelmo_core::IdentityId>> usables_de(
      const std::vector<ClaveLeida>& claves);
  static std::vector<std::pair<std::string, ErrorArchivo>> fallidas_de(
      std::vector<ClaveLeida>&& claves);

  std::filesystem::path dir_;
};

// What a caller writes into the folder, taken away again, newest first, unless the caller
// says it is whole: the files it added and the folders it made for them. What was there
// before stays as it is.
class Escritos {
 public:
  explicit Escritos(const Almacen& almacen) : almacen_(almacen) {}
  Escritos(const Escritos&) = delete;
  Escritos& operator=(const Escritos&) = delete;
  ~Escritos();

  // Before writing the file of `id` in the folder entry `carpeta`: the file and the folder it
  // lies in, if they are not there yet.
  void antes_de(Entrada carpeta, const Id& id);
  // Keeps what was written: the whole is done.
  void hecho() { nuevos_.clear(); }

 private:
  const Almacen& almacen_;
  std::vector<std::filesystem::path> nuevos_;
};

}  // namespace ormelan_store

template <>
struct std::is_error_code_enum<ormelan_store::Dano> : std::true_type {};
