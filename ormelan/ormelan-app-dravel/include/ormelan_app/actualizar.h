// The application's shell without the runtime: the background job and the spawner that
// hands it on, the first load and the reloads, the update function and the keyboard table.
//
// The update function never touches the disk: every action and every load becomes a job, a
// one-shot function that owns copies of what it needs (folder, alias, keys) and returns one
// message, and is handed to the spawner. The runtime's spawner runs each job on a thread of
// its own and brings its message back to `actualizar`; tests hand one that keeps the jobs.
//
// Thread-safety: `actualizar`, `on_key` and the loads' starters run on the UI thread; jobs
// run on any thread and share nothing with the model.
#pragma once

#include <dravel_entrada/tecla.h>
#include <ormelan_app/msg.h>
#include <ormelan_modelo/modelo.h>

#include <filesystem>
#include <functional>
#include <optional>

namespace ormelan_app {

// A job: run once, on any thread, it returns its one message.
using Trabajo = std::move_only_function<Msg()>;
// Hands a job on to be run; each job it is given runs exactly once.
using Lanzador = std::function<void(Trabajo)>;

inline constexpr std::string_view kAbriendo = "abriendo el ayllu…";

// Queues the first load of `carpeta` (the default folder when absent) and returns the
// placeholder shown until it arrives: the notice "abriendo el ayllu…" on the assembly
// screen, with `carpeta` set to the argument. The first load reads the folder's small files
// only; when the folder holds a book, its arrival queues the load that verifies it. Before it
// reads, it finishes an entry into the book that a kill cut short (`modelo::terminar_asiento`).
Modelo arranque_en(const std::optional<std::filesystem::path>& carpeta, const Lanzador& lanzar);
// `arranque_en` of the default folder.
Modelo arranque(const Lanzador& lanzar);

// Queues a reload of the model's folder for its alias and screen, which verifies the whole
// book.
void recargar(const Modelo& modelo, const Lanzador& lanzar);
// Queues the reload after an action, which replays only what the book gained since the
// book the model's load verified (`modelo::recargar_en`). The model's kept book goes to the
// reload, which hands back the one it verifies in its own model.
void recargar_tras_accion(Modelo& modelo, const Lanzador& lanzar);

// The model after `mensaje`. A load replaces what was read and the book kept for the next
// load; the window's own state stays as the user left it (the screen, the notice of an
// action, see `Modelo::aviso_de_accion`), but that a window with no member chosen takes the
// one the load proposes, the folder becomes the one the load was given, and the book screen
// shows the book's last act anew. A load that started before a load already applied read an
// older folder and is dropped. An action queues its job, lets the last action's notice go
// and remembers the control pressed; its outcome sets or clears the notice and reloads.
Modelo actualizar(Modelo modelo, Msg mensaje, const Lanzador& lanzar);

// Whether an action the user started has not shown its outcome yet: from the action until its
// `Hecho` and the load after it are applied. The window holds the input that comes meanwhile.
inline bool resultado_pendiente(const Modelo& modelo) { return modelo.espera.pendiente(); }
// The model whose notice tells that `cuantas` keys or clicks, held or pressed while an action's
// outcome took too long, were not taken; it tells so until that outcome is shown.
Modelo entrada_sin_tomar(Modelo modelo, size_t cuantas);

// The message of a key: Ctrl+PageDown and Ctrl+PageUp, Ctrl+Tab and Ctrl+Shift+Tab step
// through the five screens, Ctrl+1 to Ctrl+9 jump to a screen (the last for 6 and above)
// and Ctrl+0 to the last, the digits 1 to 5 alone (or with other modifiers) show that
// screen, F5 reloads. Nothing for a release or any other key.
std::optional<Msg> on_key(const Modelo& modelo, const dravel_entrada::KeyEvent& evento);

}  // namespace ormelan_app
