// The companion commands of the program `ormelan`: constituting a community, calling an
// assembly, opening the book, checking a certificate offline, preparing a sample community,
// moving a damaged witness-head file aside and naming the folder the window opens. Each
// command is a function over its arguments and a context (the streams, the clock, the
// folder), so that the program and the tests run the same code.
//
// Every command that writes takes the folder's lock for its whole read-modify-write and
// replaces files whole; a refused command writes nothing. The community is constituted, and
// the sample community made, in a folder of its own beside the target that is renamed into
// place at the end, so a kill or a full disk at any moment leaves either nothing or the
// whole; of several runs at once for one folder, the first to be renamed into place is the
// one that succeeds, and what a killed run left beside it goes with the next run there.
//
// Thread-safety: commands over different folders may run at once; over one folder they take
// turns through its lock, with each other and with the window's actions.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ormelan_app::modelo {
enum class Paso : uint8_t;  // ormelan_modelo/acciones.h
}  // namespace ormelan_app::modelo

namespace ormelan_comandos {

// Exit codes.
inline constexpr int kBien = 0;     // done; for `verificar`, green
inline constexpr int kRechazo = 1;  // refused (one line on the error stream); amber or red
inline constexpr int kUso = 2;      // not understood (the usage on the error stream); not a
                                    // certificate
// For `verificar`, nothing to check the certificate against: no book's key and no witness
// heads that read (one line on the error stream). Not 3, which the program gives when its
// window cannot start.
inline constexpr int kSinContra = 4;

inline constexpr std::string_view kVersion = ORMELAN_VERSION;

// Unix seconds now.
uint64_t reloj_del_sistema();

struct Contexto {
  std::ostream& salida;
  std::ostream& errores;
  std::istream& entrada;  // what `verificar -` reads
  std::function<uint64_t()> ahora = reloj_del_sistema;
  // The community folder; absent: `ormelan_store::dir_por_defecto()`, resolved when a
  // command runs.
  std::optional<std::filesystem::path> carpeta = std::nullopt;
  // Told each step an entry into the book (`acta asentar`) has written, as it is done.
  std::function<void(ormelan_app::modelo::Paso)> tras_paso = nullptr;
};

// Runs the command the arguments name (the program's name left out) and returns its exit
// code. Called with no arguments it prints the usage and returns `kUso`: the program opens
// its window instead.
int ejecutar(std::span<const std::string> argumentos, Contexto& contexto);

// The same over argv, for `main`.
int ejecutar(int argc, char** argv, Contexto& contexto);

// The commands `ejemplo` runs, in this order, to make its sample community: three members
// (ana, beto, ceci), a call with an open, a secret and an informing item, and the book.
struct PasosDelEjemplo {
  std::vector<std::string> constituir;
  std::vector<std::string> convocar;
  std::vector<std::string> libro_abrir;
};
const PasosDelEjemplo& pasos_del_ejemplo();

}  // namespace ormelan_comandos
