// The notices for the folder's files that cannot be used: what the file is, its path in the
// folder, the cause in plain words and the way on, with the command that mends it apart. The
// load gives them to the screens, and the commands refuse with the same words, so that a
// file is told one way wherever it is met.
//
// Plain functions over values; safe to call from any thread.
#pragma once

#include <marlit_core/verify.h>
#include <ormelan_core/padron.h>
#include <ormelan_libro/verificacion.h>
#include <ormelan_modelo/modelo.h>
#include <ormelan_store/almacen.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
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
// The book's state, with how far the witness saw the book when its heads say it: the copy
// that serves is one that reaches that far.
Aviso libro(const ormelan_store::ErrorArchivo& error,
            const std::optional<ormelan_libro::Alcance>& alcance = std::nullopt);
Aviso testigo(const ormelan_store::ErrorArchivo& error);
// The way on from a book that does not serve, which every notice and refusal that sends to a
// copy gives: "recupera ese archivo de una copia", and, when the witness saw the book, "que
// llegue a la entrada nº 14, hasta donde el testigo local lo vio el …".
std::string copia_que_sirve(const std::optional<ormelan_libro::Alcance>& alcance);
// The way on from a book whose chain breaks: the copy that serves, or, for a break the witness
// saw as the book holds it, that no copy mends it ("ninguna copia lo arregla: el testigo local
// lo vio ya con esa entrada el …").
std::string camino_del_rojo(const ormelan_libro::Contraste& contraste);
// A book that reads and does not verify: where and why its chain breaks, with `antes` acts
// verified before that entry, and what the witness heads tell of it (`contraste`): which copy
// mends it, or that none does, and a fork.
Aviso libro_rojo(const marlit_core::verify::RojoRegistro& rojo, uint64_t antes,
                 const ormelan_libro::Contraste& contraste = {});
// A book that verifies and forked (`contraste.bifurcacion`): the fork, its size and the times of
// both sides, what became of its certificates, and the way on.
Aviso libro_bifurcado(const ormelan_libro::Contraste& contraste);
// What that fork is, in one line: "el testigo local guarda dos cabezas suyas de 9 entradas con
// raíces distintas".
std::string bifurcacion(const ormelan_libro::Bifurcacion& bifurcacion);
// A book that verifies and holds fewer entries than the witness saw (`contraste.corto()`): how
// many it holds, how far the witness saw it, the acts it misses by number, and the copy that
// brings them back.
Aviso libro_corto(const ormelan_libro::Contraste& contraste);
// What that book lacks, in one line: "guarda las entradas nº 0 a nº 8; el testigo vio hasta la
// nº 14: le faltan las actas nº 9 a nº 14", and the minutes the content store keeps as entered
// that it does not hold, by their assembly.
std::string recorte(const ormelan_libro::Contraste& contraste);
// How a notice counts a book's entries, from nº 0: "guarda las entradas nº 0 a nº 20", "guarda
// solo la entrada nº 0", "no guarda ninguna entrada".
std::string entradas_guardadas(uint64_t entradas);
// Minutes named by their assemblies' first 12 hex digits: "el acta de la asamblea 3f2a…", "las
// actas de las asambleas …, … y …", the first four and how many more.
std::string asambleas_dichas(std::span<const format::cable::Hash> asambleas);
// A book's state that is missing from a folder that shows it had one (`hubo_libro`): lost, not
// a book to open; what the folder kept of it (how far its heads saw it, `alcance`, and the
// assemblies whose minutes the content store keeps as entered, `asentadas`) and the copy that
// brings it back.
Aviso libro_perdido(const ormelan_store::ErrorArchivo& error,
                    const std::optional<ormelan_libro::Alcance>& alcance,
                    std::span<const format::cable::Hash> asentadas);
// Where and why that book's chain breaks, the words that notice opens with: "su cadena se
// rompe en la entrada nº 5, que no lleva una firma válida de la llave del libro: …".
std::string rotura(const marlit_core::verify::RojoRegistro& rojo);
// A witness file that holds heads, none of them this book's (`cabezas` of them): another book's,
// put in this folder's place. What it is, that it counts for nothing and takes nothing, and the
// way on; and in one line, what the status bar tells.
Aviso testigo_ajeno(size_t cabezas);
std::string testigo_ajeno_dicho(size_t cabezas);
// The content store's files that hold signed minutes no entry of this community's book stored,
// one notice for each reason (another community's minutes, this community's without the
// signatures entering asks, of an assembly the folder does not hold), naming the files and the
// way on: move them out of the content store.
std::vector<Aviso> extraviadas(std::span<const ormelan_libro::Rastro::Extraviada> extraviadas);
// Why the book would refuse the act `alias` is about to enter at `momento`, whose replay breaks
// as `rojo` says: said of the member and their delegation where that is why, else of the entry
// the act would be; with the way on.
std::string entrada_rechazada(const marlit_core::verify::RojoRegistro& rojo, std::string_view alias,
                              uint64_t momento);
// The seed of the member `alias`, which the folder holds and cannot use.
Aviso semilla(std::string_view alias, const ormelan_store::ErrorArchivo& error);
// The seed kept under `alias`, which reads and acts for nobody: its key is not the one the roll
// holds for `alias`, or the roll does not name `alias`, or its holder is no member. The window
// names it, and every action and command as that member refuses with these words.
Aviso semilla_ajena(std::string_view alias, ormelan_core::LlaveAjena por_que);
// The seed of the member `alias`, which acts, in a file at `ruta` that other users of this
// computer may read: who it is, why it matters, and the command that makes it its owner's only.
Aviso semilla_abierta(std::string_view alias, const std::filesystem::path& ruta);
// The book whose latest head, anchored at `cabeza`, is dated after this computer's clock,
// which read `reloj`: the book takes no act while the clock reads before that head. Both ways
// it can be, since the program cannot tell which: this clock is behind, and is set right; or an
// act was entered with a clock ahead, and the book takes acts again from the head's date, the
// minutes waiting until then, set aside by a new call and entered later by their number
// (`asamblea`, the first 12 hex digits of an assembly's number, or a placeholder).
Aviso cabeza_adelantada(uint64_t cabeza, uint64_t reloj, std::string_view asamblea = "<número>");
// The user's envelope on the agenda item `clave`.
Aviso sobre(std::string_view clave, const ormelan_store::ErrorArchivo& error);

}  // namespace ormelan_app::modelo::avisos
