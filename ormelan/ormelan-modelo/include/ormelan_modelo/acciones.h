// The actions that sign and write into the community folder: presence, a vote (open, or a
// sealed envelope whose opening stays on this computer), opening one's envelope, closing
// the assembly into unsigned minutes, signing the minutes, and entering them into the book.
// Each returns nothing or why it did nothing (`ErrorAccion`, errores.h), whose text the
// application shows as its notice.
//
// Thread-safety: each action may run on any thread, beside loads and other actions. It
// holds the folder's lock (`Almacen::bloquear`) from its first read to its last write, so
// concurrent actions of this and other processes never lose one another's change; its
// files are replaced whole, so a reader or a crash meets each file old or new.
#pragma once

#include <base/bytes.h>
#include <format/cable.h>
#include <ormelan_core/asamblea.h>
#include <ormelan_modelo/errores.h>
#include <ormelan_modelo/modelo.h>
#include <ormelan_store/almacen.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace ormelan_app::modelo {

using Carpeta = std::optional<std::filesystem::path>;  // absent: the default folder

// The store of the folder given, or of the default one, resolved anew at every call.
ormelan_store::Almacen almacen_de(const Carpeta& carpeta);

// Fills the bytes from a cryptographically secure source, or gives the system's error.
using FuenteAleatoria = std::function<std::expected<void, std::error_code>(std::span<uint8_t>)>;
// The operating system's source.
std::expected<void, std::error_code> azar_del_sistema(std::span<uint8_t> salida);

// What the screen showed the member who acts: the assembly in course, for a vote or an
// opening the item's proposal and the member's own ballots on it, for signing and entering
// the minutes (the seal of their body, which signatures leave as it is). An action given it
// compares it, under the lock, with what the folder holds, and refuses, writing nothing, with
// one line that says what changed, when they differ: a window open while a terminal calls
// another assembly never signs what it did not show (`Motivo::OtraAsamblea`,
// `SinAsambleaVista`, `OtraPropuesta`, `OtraActa`), and a vote pressed where the folder has
// gained a ballot of the member since (from a second window) says what stands
// (`Motivo::YaVotoAMano`, `YaVotoEnSobre`, `YaVotoSinAbrir`). What is absent is not compared;
// the commands name what they act on themselves and give nothing.
struct Visto {
  std::optional<ormelan_store::Id> asamblea;
  std::optional<format::cable::Hash> propuesta;
  std::optional<format::cable::Hash> acta;
  // How many ballots (by show of hands) or envelopes (in secret) of the member the item held.
  std::optional<uint32_t> votos;

  friend bool operator==(const Visto&, const Visto&) = default;
};

// What the model shows: its assembly in course and its minutes, and, given one of its
// items, that item's proposal and the ballots on it of the member chosen, when they act here.
Visto visto_en(const Modelo& modelo, const FilaPunto* punto = nullptr);

// Signs the user's presence at the current assembly; refused once it has minutes.
Hecho asistir(const ormelan_store::Almacen& almacen, std::string_view alias,
              const Visto& visto = {});
// Votes on an agenda item: `eleccion` 0 for, 1 against, 2 abstain. A secret ballot draws
// its nonce from `azar` and keeps the opening in an envelope file of its own, named by its
// commitment, before the assembly is written: a vote killed at any moment leaves every
// envelope the assembly records openable. Refused once the assembly has minutes, when the
// member's first ballot already counts (by show of hands, or an envelope opened), and, given
// what the screen showed, when the member has a ballot there that it did not show; without it
// a sealed vote is changed until an envelope is opened, the last envelope being the one that
// stands.
Hecho votar(const ormelan_store::Almacen& almacen, std::string_view alias, std::string_view clave,
            uint8_t eleccion, const FuenteAleatoria& azar = azar_del_sistema,
            const Visto& visto = {});
// Closes the current assembly into unsigned minutes; refused when it already has minutes,
// and with the folder and the system's text when the minutes folder cannot be looked into.
Hecho cerrar(const ormelan_store::Almacen& almacen, uint64_t antelacion_minima,
             const Visto& visto = {});
// Adds the user's signature to the minutes of the current assembly, or of `asamblea` when
// given (minutes set aside by a later call); refused, writing nothing, when the book holds
// the minutes already (`Motivo::ActaEnElLibro`, or `ActaEnLibroRoto` for an entry at or past
// the break of a red book, as the screens tell them), when the member signed them already
// (`Motivo::YaFirmo`, with their valid signatures against the threshold), and when the key of the
// member's seed is not a member's key in the roll and the constitution, or not the key of the
// roll's identity of that name.
Hecho firmar(const ormelan_store::Almacen& almacen, std::string_view alias,
             const std::optional<ormelan_store::Id>& asamblea = std::nullopt,
             const Visto& visto = {});
// Adds to the assembly the opening of the user's last envelope in the item's ballot box (the
// vote that stands), read from the envelope file named by its commitment, else from the one
// file of earlier versions. Refused, writing nothing, when the user deposited no envelope
// there or the file kept here does not open it, and once the assembly has minutes.
Hecho abrir_sobre(const ormelan_store::Almacen& almacen, std::string_view alias,
                  std::string_view clave, const Visto& visto = {});
// The clock an action dates what it writes by: Unix seconds now.
using Reloj = std::function<uint64_t()>;

// What an entry into the book has written so far, in the order it writes it: the minutes' body
// beside its place in the content store, the book, the witness head, the body put in place.
enum class Paso : uint8_t { CuerpoPreparado, LibroEscrito, TestigoEscrito, CuerpoPuesto };
// Told each step as it is done, for whoever follows an entry (a test that stops it there).
using Seguimiento = std::function<void(Paso)>;

// Enters the minutes of the current assembly, or of `asamblea` when given, into the book,
// dated by `reloj`, anchors a head over the whole book and keeps it in `testigo.pc`. Refused
// before anything is written: when the book already holds these minutes (told as the screens
// tell them, `Motivo::YaAsentada`, or `ActaEnLibroRoto` for an entry at or past the break of a
// red book); when it does not verify against the witness heads, forked, or holds fewer entries
// than they saw (`LibroRoto`, `LibroBifurcado`, `LibroCorto`); when the clock reads earlier than
// the latest head anchored in the book, whose time the replay holds the act to
// (`RelojAtrasado`); and when the key of the member's seed is not a member's key in the roll
// and the constitution, or not the key of the roll's identity of that name.
// The book is written first, then the witness head, and the body is put in place last: a body
// still prepared (`Almacen::cas_preparados`) marks an entry whose traces are not all written,
// which `terminar_asiento` finishes.
Hecho asentar(const ormelan_store::Almacen& almacen, std::string_view alias,
              const std::optional<ormelan_store::Id>& asamblea = std::nullopt,
              const Visto& visto = {}, const Reloj& reloj = ahora,
              const Seguimiento& seguir = nullptr);

// Finishes an entry cut short after it wrote the book (a kill, a power cut): when the book
// verifies against the witness and all the folder kept, and its last act enters exactly the
// minutes of a body still prepared, the witness gains the head over the whole book that the
// entry would have given it (dated by that act, so that no clock decides it) and the body is
// put in place. Nothing is written over a book that does not read, does not verify or lacks
// what the folder shows, nor over a witness file that does not read; a prepared body that the
// book's last act does not enter stays as it is. Run as a command or the window starts; it takes
// the folder's lock only when a body is still prepared, and whatever it cannot do it leaves for
// the next start.
void terminar_asiento(const ormelan_store::Almacen& almacen);

// The name of the envelopes of one voter on one item: the first 12 hex digits of the
// assembly id, the agenda key and the alias, joined by "-"; inside key and alias "%" is
// written "%25" and "-" "%2D", so no two (key, alias) pairs share a name. Earlier versions
// kept the last envelope made under this name alone. Refused (`Motivo::ClaveSinNombre`,
// `AliasSinNombre`) when the key or the alias is not one path component ("/", "\", NUL, "."
// or "..").
std::expected<std::string, Rechazo> nombre_sobre(const ormelan_store::Id& asamblea,
                                                 std::string_view clave, std::string_view alias);
// The file of one envelope: that name, "-" and the 64 lowercase hex digits of its commitment.
std::expected<std::string, Rechazo> nombre_sobre(const ormelan_store::Id& asamblea,
                                                 std::string_view clave, std::string_view alias,
                                                 const format::cable::Hash& compromiso);
// Whether a file kept here opens the member's envelope `compromiso` on the item of the
// assembly, as `abrir_sobre` looks for it: nothing when one does; else the file (its path in
// the folder) and why not: no file (`Falta::Ausente`), one that cannot be read, or files that
// are not an opening of it (`Falta::Danado`: "no mide 33 bytes", "no abre el sobre que
// depositaste").
std::optional<ormelan_store::ErrorArchivo> revisar_sobre(const ormelan_store::Almacen& almacen,
                                                         const ormelan_store::Id& asamblea,
                                                         std::string_view clave,
                                                         std::string_view alias,
                                                         const ormelan_core::Compromiso& compromiso,
                                                         const format::cable::Hash& contexto);

// Writes the envelope (the 32-byte nonce, then the choice + 1) whole into `secretos` under
// the name of its commitment, readable by the owner alone; the envelopes of earlier votes
// stay. The caller holds the lock.
Hecho guardar_sobre(const ormelan_store::Almacen& almacen, const ormelan_store::Id& asamblea,
                    std::string_view clave, std::string_view alias, uint8_t eleccion,
                    const base::ByteArray<32>& nonce, const format::cable::Hash& compromiso);

}  // namespace ormelan_app::modelo
