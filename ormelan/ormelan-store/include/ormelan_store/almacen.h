// The community folder on disk: the signed constitution, the roll, the pointer to the
// assembly in course, the assemblies, the minutes, the book's state, the members' seeds
// and a content-addressed store. `Almacen` is only the folder's path; every operation
// reads or writes whole files and returns a value or a ready-made message in Spanish.
//
// Thread-safety: an `Almacen` holds nothing but its path and may be shared. Every file is
// written to a temporary file in the same folder, flushed to disk and renamed over its
// target, so a reader meets either the old or the new content, never a torn one, even when
// the writer is killed. Every read takes only a regular file and at most a size fitting it,
// so a pipe, a device or a huge file in the folder gives an error naming it. A read-modify-write of
// the folder (a presence, a vote, a signature) must hold the folder's lock (`bloquear`) from the
// read to the write, so that jobs of this process and of others using the same folder do not
// overwrite each other's changes.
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
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ormelan_store {

using Id = base::ByteArray<32>;
template <typename T>
using Resultado = std::expected<T, std::string>;

// The folder of the assemblies' minutes, each file named by `hex` of its assembly's id.
inline constexpr std::string_view kActas = "actas";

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

// The exclusive lock of one community folder, held until destroyed.
using Cerrojo = archivo::Cerrojo;

class Almacen {
 public:
  explicit Almacen(std::filesystem::path dir) : dir_(std::move(dir)) {}

  const std::filesystem::path& dir() const { return dir_; }

  // The folder joined with `nombre`; none when the name is not one plain path component.
  std::optional<std::filesystem::path> ruta(std::string_view nombre) const;

  // Waits for and takes the folder's lock (the file `.cerrojo`, created with the folder),
  // then removes the temporary files that killed writers left in the folder and in its
  // `claves`, `asambleas`, `actas` and `cas`. A folder that cannot be created or a lock that
  // cannot be taken is told with its path, ": " and the system's text, as every folder the
  // writers below fail to create.
  Resultado<Cerrojo> bloquear() const;

  // Creates `claves`, `asambleas`, `actas` and `cas`.
  Resultado<void> init() const;

  Resultado<kelmo_ayllu::ActaConstitucional> constitucion() const;
  Resultado<void> guardar_constitucion(const kelmo_ayllu::ActaConstitucional& acta) const;

  Resultado<std::vector<kelmo_core::Identity>> padron() const;
  Resultado<void> guardar_padron(std::span<const kelmo_core::Identity> padron) const;

  // "no hay asamblea en curso (convoca una)" only when the pointer is missing; a pointer
  // that cannot be read gives its path and the cause, and one that is not the text of an id
  // (not UTF-8 included) "el puntero «actual» esta corrupto".
  Resultado<Id> actual() const;
  Resultado<void> fijar_actual(const Id& asamblea) const;

  Resultado<ormelan_core::Asamblea> asamblea(const Id& id) const;
  // Returns the assembly id, the seal of its call.
  Resultado<Id> guardar_asamblea(const ormelan_core::Asamblea& asamblea) const;
  std::vector<Id> asambleas() const;

  Resultado<ormelan_core::ActaAsamblea> acta(const Id& asamblea) const;
  Resultado<void> guardar_acta(const ormelan_core::ActaAsamblea& acta) const;
  std::vector<Id> actas() const;

  Resultado<marlit_core::Registro> libro() const;
  Resultado<void> guardar_libro(const base::ByteArray<32>& semilla,
                                const marlit_core::Registro& registro) const;
  Resultado<base::ByteArray<32>> semilla_libro() const;
  bool hay_libro() const;
  // Whether the folder holds a community: anything stands at its constitution's entry (a
  // link included, even one that leads nowhere), sound or damaged. The window shows a
  // folder without one as a community still to constitute, and `ormelan carpeta` answers
  // with it, so that whoever starts the window opens the folder the window would.
  bool hay_ayllu() const;

  Resultado<base::ByteArray<32>> semilla(std::string_view alias) const;
  Resultado<void> guardar_semilla(std::string_view alias, const base::ByteArray<32>& semilla) const;
  Resultado<kelmo_core::Keypair> keypair(std::string_view alias) const;
  // (alias, identity id) of every readable seed, sorted by alias and then by id.
  std::vector<std::pair<std::string, kelmo_core::IdentityId>> alias() const;
  std::optional<std::string> alias_de(const kelmo_core::IdentityId& id) const;

  Resultado<format::cable::Hash> cas_guardar(base::ByteView bytes) const;
  Resultado<base::Bytes> cas_leer(const format::cable::Hash& hash) const;
  std::vector<format::cable::Hash> cas_listar() const;

 private:
  template <typename T, typename Decode>
  Resultado<T> leer(const std::filesystem::path& archivo, std::string_view palabra,
                    Decode&& decode) const;
  std::vector<Id> listar_ids(std::string_view carpeta) const;

  std::filesystem::path dir_;
};

}  // namespace ormelan_store
