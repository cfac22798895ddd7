// The notices for the folder's files that cannot be used: what the file is, its path in the
// folder, the cause in plain words and the way on, with the command that mends it apart. The
// load gives them to the screens, and the commands refuse with the same words, so that a
// file is told one way wherever it is met.
//
// Plain functions over values; safe to call from any thread.
#pragma once

#include <marlit_core/verify.h>
#include <ormelan_core/padron.h>
#include <ormelan_modelo/modelo.h>
#include <ormelan_store/almacen.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace ormelan_app::modelo::avisos {

// The cause of a failed read in plain words: "no está", "en su lugar hay una carpeta", "no
// hay permiso para leerlo", "termina antes de tiempo".
std::string causa(const ormelan_store::ErrorArchivo& error);

// The notice of each file; a missing one is told as missing where another file names it.
Aviso constitucion(const ormelan_store::ErrorArchivo& error);
Aviso padron(const ormelan_store::ErrorArchivo& error);
Aviso puntero(const ormelan_store::ErrorArchivo& error);
Aviso asamblea(const ormelan_store::ErrorArchivo& error);
Aviso acta(const ormelan_store::ErrorArchivo& error);
Aviso libro(const ormelan_store::ErrorArchivo& error);
Aviso testigo(const ormelan_store::ErrorArchivo& error);
// A book that reads and does not verify: where and why its chain breaks, with `antes` acts
// verified before that entry.
Aviso libro_rojo(const marlit_core::verify::RojoRegistro& rojo, uint64_t antes);
// Where and why that book's chain breaks, the words that notice opens with: "su cadena se
// rompe en la entrada nº 5, que no lleva una firma válida de la llave del libro: …".
std::string rotura(const marlit_core::verify::RojoRegistro& rojo);
// The seed of the member `alias`, which the folder holds and cannot use.
Aviso semilla(std::string_view alias, const ormelan_store::ErrorArchivo& error);
// The seed kept under `alias`, which reads and acts for nobody: its key is not the one the roll
// holds for `alias`, or the roll does not name `alias`, or its holder is no member. The window
// names it, and every action and command as that member refuses with these words.
Aviso semilla_ajena(std::string_view alias, ormelan_core::LlaveAjena por_que);
// The user's envelope on the agenda item `clave`.
Aviso sobre(std::string_view clave, const ormelan_store::ErrorArchivo& error);

}  // namespace ormelan_app::modelo::avisos
