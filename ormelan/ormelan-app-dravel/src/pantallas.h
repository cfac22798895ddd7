// The screens' entry points that the window's frame composes, each defined in the screen's
// own file, and what the screens share: each screen's panel and status, the texts and
// questions more than one screen asks.
//
// Thread-safety: builds views and texts on the calling thread (the UI thread).
#pragma once

#include <ormelan_app/vocabulario.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ormelan_app::vista {

using modelo::kPantallas;

// The rail of the five screens, docked to the left edge.
V rail(const Modelo& modelo, const Theme& theme);

// The panels.
V panel_ayllu(const Modelo& modelo, const Theme& theme);
V panel_convocatoria(const Modelo& modelo, const Theme& theme);
V panel_sala(const Modelo& modelo, const Theme& theme);
V panel_acta(const Modelo& modelo, const Theme& theme);
V panel_libro(const Modelo& modelo, const Theme& theme);

// The book screen's acts row: one button per entered act, the shown one highlighted, in a
// row that scrolls sideways and builds, from the width layout gives it, only the buttons in
// sight and past either edge; it brings the shown act into sight as the window asks
// (`Ventana::traer_acta_mostrada`). The row's content refers to the model and the theme,
// which must outlive the frame that lays it out.
V actas_del_libro(const Modelo& modelo, const Theme& theme);

// What the screens say where there is no community to show, and their status bars with them.
inline constexpr std::string_view kSinAyllu = "todavía no hay ayllu constituido en este equipo.";
// The words of `kSinAyllu`, focusable (the community's screen).
V sin_ayllu(const Theme& t);

// Why the folder shows no assembly in course although it may hold one (the call's screen).
const modelo::Aviso* sin_asamblea(const Modelo& m);
// Whether the roll present reaches the quorum (the room's screen).
bool quorum_alcanzado(const Modelo& m);
// The act the book screen shows: the one chosen, else the last one (the book's screen).
std::optional<uint64_t> acta_mostrada(const Modelo& m);
// The focus key of the code of act `numero` (the book's screen).
uint64_t clave_de_constancia(uint64_t numero);
// Where minutes entered into a red book stand when their entry lies at or past the one where
// its chain breaks, an entry that does not verify: "está en la entrada nº 7 del libro, que no
// verifica desde la entrada nº 5"; none for minutes elsewhere (the minutes' and the room's
// screens).
std::optional<std::string> acta_en_libro_roto(const Modelo& m);
// Where the minutes stand as to a book that holds them but forked or lacks acts, or that lacks
// what the folder shows and may hold them: "ya está en el libro, que se bifurcó", "ya se asentó,
// pero el libro se perdió y no la tiene"; none where nothing of that holds.
std::optional<std::string> en_libro_dicho(const Modelo& m);

// What the minutes decided of an item, as the minutes' and the room's screens tell it:
// "APROBADA" or "rechazada".
std::string_view desenlace_dicho(const modelo::FilaResultado& r);

// Whether the notice line (an action refused) already tells `aviso`, whole or inside its own
// sentence: the screen then does not show it a second time beside it.
bool dicho_en_la_linea(const Modelo& m, const modelo::Aviso& aviso);

// Each screen's state, as its status bar tells it.
std::string estado_de_ayllu(const Modelo& m);
std::string estado_de_convocatoria(const Modelo& m);
std::string estado_de_sala(const Modelo& m);
std::string estado_de_acta(const Modelo& m);
std::string estado_de_libro(const Modelo& m);

}  // namespace ormelan_app::vista
