// A new community's folder made beside its target and moved into place whole: the target
// checked, the folder prepared, its move, and the texts that name it. Internal to the library.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "internos.h"

namespace ormelan_comandos::mudanza {

namespace fs = std::filesystem;

// The folder a new community goes into, from the folder given: a path ending in a separator
// names the same folder, and a link to a folder stands for the folder it leads to. Refused,
// naming it, when it names no folder, is no folder, or holds a community or any file but its
// lock file.
std::expected<fs::path, internos::Falla> destino(const fs::path& dado);

// A new, empty folder beside `destino`, on the same file system, named "." + the target's name
// + "." + `que` + "-" + 16 random hexadecimal digits. The folders of that name that killed runs
// left beside the target go first, each once the lock of its lock file is free: a run that
// holds that lock while it works is waited for.
std::expected<fs::path, internos::Falla> preparar(const fs::path& destino, std::string_view que);

// Moves the prepared folder onto the target: a missing or empty target is replaced at once;
// a target holding only its lock file is taken under that lock, and the lock file goes with
// it. A target that took a community or files meanwhile is refused as `destino` refuses it.
internos::Hecho mudar(const fs::path& preparada, const fs::path& destino);

// `texto` naming the folder `a` wherever it names the prepared folder `de`: what a person
// reads names the folder the community is for, not the one it was made in, which is gone.
std::string nombrando(std::string texto, std::string_view de, std::string_view a);

}  // namespace ormelan_comandos::mudanza
