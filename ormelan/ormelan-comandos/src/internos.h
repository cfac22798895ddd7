// What the commands share: their failures, the reading of their options, the folder they
// work on, the member keys they sign with and the texts of dates. Internal to the library.
#pragma once

#include <kelmo_ayllu/constitucion.h>
#include <kelmo_core/identity.h>
#include <ormelan_comandos/comandos.h>
#include <ormelan_modelo/modelo.h>
#include <ormelan_store/almacen.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ormelan_comandos::internos {

namespace fs = std::filesystem;

// Why a command did not run: `kRechazo` with the line that names what is wrong, or `kUso`
// with the line that says what was not understood (the usage follows it).
struct Falla {
  int codigo = kRechazo;
  std::string linea;
  bool con_uso = false;  // the command's usage follows the line
};
using Hecho = std::expected<void, Falla>;

inline std::unexpected<Falla> rechazo(std::string linea) {
  return std::unexpected(Falla{kRechazo, std::move(linea)});
}
inline std::unexpected<Falla> uso(std::string linea) {
  return std::unexpected(Falla{kUso, std::move(linea), true});
}

// A refusal over a file of the folder: the folder, then the words the window's notice tells of
// the file (its path in the folder, the cause in plain words and the way on, with its
// command).
std::unexpected<Falla> rechazo_de_archivo(const fs::path& carpeta,
                                          const ormelan_app::modelo::Aviso& aviso);

// A file of the folder that could not be used, as a line names it: its path in the folder and
// the cause in plain words ("actual: no guarda el nombre de una asamblea").
std::string archivo_y_causa(const ormelan_store::ErrorArchivo& error);

// A write that the store refused, as a line tells it: the store's message, which names the
// file (or what stands in its way) and the cause in plain words, once; a refusal whose message
// names no file (a value without an encoding) with the file it was for, from the error.
std::unexpected<Falla> no_escrito(const ormelan_store::ErrorEscritura& error);

// One option of a command: with a value ("--umbral 2" or "--umbral=2") or alone.
struct Opcion {
  std::string_view nombre;  // without the dashes
  bool con_valor = true;
  bool repetible = false;
};

struct Leidos {
  std::map<std::string, std::vector<std::string>, std::less<>> valores;
  std::vector<std::string> posicionales;
  bool ayuda = false;

  const std::string* uno(std::string_view nombre) const;
  const std::vector<std::string>& todos(std::string_view nombre) const;
  bool esta(std::string_view nombre) const { return valores.contains(nombre); }
};

// Options and positional arguments; "--" ends the options and "-" alone is positional.
std::expected<Leidos, Falla> leer(std::span<const std::string> argumentos,
                                  std::span<const Opcion> opciones);
// A required option's only value.
std::expected<std::string, Falla> requerida(const Leidos& leidos, std::string_view nombre);
// A decimal number without sign, spaces or excess.
std::expected<uint64_t, Falla> numero(std::string_view opcion, std::string_view texto);

// A path or another outside text as a terminal can show it whole: bytes that are not UTF-8
// replaced, characters that are not visible (controls, format characters) escaped.
std::string mostrar(std::string_view texto);
inline std::string mostrar(const fs::path& ruta) {
  return mostrar(std::string_view(ruta.native()));
}
inline std::string mostrar(const std::string& texto) { return mostrar(std::string_view(texto)); }
inline std::string mostrar(const char* texto) { return mostrar(std::string_view(texto)); }

// A name or value the user gave, as a line quotes it: between «», shown as `mostrar` does
// and cut short, so that a refusal stays one short line whatever was given.
std::string dato(std::string_view texto);

// The most bytes of a member's alias and of an agenda item's key. Both go into file names:
// the seed's, and the envelope's of a secret vote, where each "%" or "-" takes three bytes
// beside 79 of its own; with these bounds every such name fits in 255 bytes.
inline constexpr size_t kAliasMaximo = 40;
inline constexpr size_t kClaveMaxima = 16;

// A member's alias as given to any command: not empty, at most `kAliasMaximo` bytes of UTF-8
// without controls or format characters, and one file name (no "/", "\\", ":", "." or "..").
Hecho alias_dado(std::string_view alias);

// A line of text given for a field (the place, an item's title): at most `maximo` bytes of
// UTF-8 without controls or format characters (a tab or a line end included).
Hecho linea_dada(std::string_view que, std::string_view texto, size_t maximo);

fs::path carpeta_de(const Contexto& contexto);

// The key pair of a member from the folder's seed, checked against the roll and the
// constitution: a seed whose key is not the member's is refused naming the member and the
// file.
std::expected<kelmo_core::Keypair, Falla> llave_de_miembro(
    const ormelan_store::Almacen& almacen, const kelmo_ayllu::Constitucion& constitucion,
    std::span<const kelmo_core::Identity> padron, std::string_view alias);

// The constitution and the roll of the store made from `carpeta`, the constitution's seals
// checked as the window's load checks them; a folder without them is refused with the way to
// constitute one, a damaged or unsealed constitution and an unreadable roll naming the file.
struct Comunidad {
  kelmo_ayllu::ActaConstitucional acta;
  std::vector<kelmo_core::Identity> padron;
};
std::expected<Comunidad, Falla> comunidad_de(const fs::path& carpeta,
                                             const ormelan_store::Almacen& almacen);

// "ana", "ana y beto", "ana, beto y ceci", each as `mostrar` shows it.
std::string enumeracion(std::span<const std::string> nombres);

// The first 12 hexadecimal characters of an id: how the commands and the window name an
// assembly.
std::string corto(const ormelan_store::Id& id);

// The count and its noun: "1 miembro", "3 miembros".
std::string contado(uint64_t n, std::string_view uno, std::string_view varios);

// Why the assembly cannot be closed, when its attendance falls short of its call's quorum:
// "sin quórum no se puede cerrar (1 de 3 presentes, quórum 2)"; nothing when it can.
std::optional<std::string> sin_quorum(const ormelan_core::Asamblea& asamblea,
                                      std::span<const kelmo_core::IdentityId> miembros);

// "20261215-173805", for file names.
std::string sello_de_tiempo(uint64_t segundos);

}  // namespace ormelan_comandos::internos
