// A new community's folder made beside its target and moved into place whole: the target
// checked, the folder prepared, its move, and the texts that name it. Internal to the library.
#pragma once

#include <ormelan_store/almacen.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "internos.h"

namespace ormelan_comandos::mudanza {

namespace fs = std::filesystem;

// What a folder beside the target is being made by; its name says so.
enum class Obra : uint8_t { Constituir, Ejemplo };

// The folder a new community goes into, from the folder given: a path ending in a separator
// names the same folder, and a link to a folder stands for the folder it leads to. Refused,
// naming it, when it names no folder, is no folder, or holds a community or any file but its
// lock file; a folder that holds a community is refused with the way on for `obra`.
std::expected<fs::path, internos::Falla> destino(const fs::path& dado, Obra obra);

// A folder being made for a new community beside its target, with the lock of its lock file,
// held from the moment the folder is made until it is moved into place or removed: no other
// run takes it for what a killed run left.
struct Preparada {
  fs::path ruta;
  ormelan_store::Cerrojo cerrojo;
};

// A new, empty folder beside `destino`, on the same file system, named "." + the target's name
// + "." + the work's name ("constituyendo", "ejemplo") + "-" + 16 random hexadecimal digits,
// its lock held. The folders that killed runs of either work left beside it, for this target or
// any other, go first: those whose lock nobody holds.
std::expected<Preparada, internos::Falla> preparar(const fs::path& destino, Obra obra);

// Moves the prepared folder onto the target: a missing or empty target is replaced at once;
// a target holding only its lock file is taken under that lock, and the lock file goes with
// it. A target that took a community or files meanwhile is refused as `destino` refuses it:
// of several runs for one target, the one whose folder is moved first is the only one that
// succeeds.
internos::Hecho mudar(const fs::path& preparada, const fs::path& destino, Obra obra);

// `texto` naming the folder `a` wherever it names the prepared folder `de`: what a person
// reads names the folder the community is for, not the one it was made in, which is gone.
std::string nombrando(std::string texto, std::string_view de, std::string_view a);

}  // namespace ormelan_comandos::mudanza
