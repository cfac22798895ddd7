// The screens: the whole window's view tree, built from the model and the theme on every
// frame. A frame shared by every screen (a header with the screen's title and one button
// per local alias, the notice line, the rail on the left from which the five screens are
// chosen) holds the current screen's panel. The panel scrolls under the header when it is
// taller than the room left, each screen's on its own; the alias buttons scroll beside the
// title, which keeps its line. Wherever a text or a filled control falls short of WCAG 2.1
// contrast against what lies behind it in the theme given, it takes another of the theme's
// colours (a text), an outline in one (a control), or one of the theme's surfaces (a fill
// on which no colour of the theme would be legible). A command the user is told to type is
// set in the theme's code face within its sentence, never between marks.
//
// The screens are pure functions of the model and the theme: they read no file and keep no
// state between frames. A control that cannot act is left out rather than disabled; every
// button is focusable under a key taken from the message it sends, so the keyboard reaches
// each action. For a screen reader: each control is named with what it acts on ("a favor:
// Faena", "estoy presente: ana"), the member buttons are grouped under "quién eres", the
// screen's heading, the cards that tell a result (the quorum, each item, the signatures) and
// the texts an empty folder shows are focusable too (the focus lands on a card when the
// button pressed in it goes away), and the texts that tell a result are statuses. A file of
// the folder that cannot be used is told, as a focusable status, by each screen that needs
// it, in place of what it would hold and of any control that would be refused; a command a
// text names stands in a text of its own. Until the first load arrives (the placeholder
// model) no panel says anything: the notice says that the community is opening.
//
// Thread-safety: builds views on the calling thread (the UI thread).
#pragma once

#include <ormelan_app/vocabulario.h>

#include <cstdint>
#include <string>

namespace ormelan_app::vista {

// The window's root view for the model.
V ver(const Modelo& modelo, const Theme& theme);

// The state of the screen shown, as its one status bar, at the window's foot, tells it: the
// quorum, the close, the signatures, the book's verdict, or why the screen has nothing to
// show.
std::string estado_de_pantalla(const Modelo& modelo);

// The rail's glyph of an item, and the message of a click on it: the screen of that index,
// the assembly room's for an id above 4.
std::string glifo_del_rail(uint64_t id);
Msg mostrar_del_rail(uint64_t id);

}  // namespace ormelan_app::vista
