// The desk's demonstration registry: the book "mesa-de-partes" with one official, "Lisel",
// delegated from time 0 to the end of time (entry 0), and four documents entered as acts
// (entries 1 to 4): a request, the technical report on it and the resolution that grants
// it, each referencing the entry before, and an unrelated complaint. Its chain seed and the
// official's seed are fixed values, different from each other.
//
// Pure functions, apart from `construir` and `registro_en` with a folder, which store the
// four texts in that desk folder's content store; safe from any thread.
#pragma once

#include <marlit_core/registro.h>
#include <marlit_mesa/cola.h>
#include <marlit_mesa/error.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace marlit_mesa::demo {

// With a folder, the four texts are stored in its content store first; a store that fails
// ends the call with its text. Nothing else is written: no state file, no head.
std::expected<marlit_core::Registro, Error> construir(
    const std::optional<std::filesystem::path>& carpeta);
std::expected<marlit_core::Registro, Error> registro_en(const std::filesystem::path& carpeta);
marlit_core::Registro registro();

// The one official with its seed.
std::vector<std::pair<std::string, marlit_core::Semilla>> funcionarios();

// The queue of the registry with the demonstration texts filled in.
std::vector<cola::ActoRow> cola(const marlit_core::Registro& registro);

// The demonstration text whose hash is `contenido`.
std::optional<std::string> contenido(const marlit_core::Hash& contenido);

}  // namespace marlit_mesa::demo
