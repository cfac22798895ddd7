// The entry: runs an application (app.h) in its window, with the system's services or with
// the ones given.
//
// Exit codes: 0 when the loop ended normally (the main window was closed); 3 when the event
// loop cannot be built or ends with an error; 101 for a fatal error on any thread.
#pragma once

#include <utility>

#include "dravel_ui/app.h"
#include "dravel_ui/servicios.h"
#include "dravel_ui/sistema.h"

namespace dravel_ui {

namespace detail {

// `run` with the application behind its bridge and the given services.
void ejecutar(AppBridge& app, Servicios servicios);

}  // namespace detail

// Runs the application with the services given, in place of the system's (tests).
template <App A>
void run_con(Servicios servicios) {
  detail::AppAdapter<A> app;
  detail::ejecutar(app, std::move(servicios));
}

// Runs the application in its window until the window is closed. Call it on the main thread,
// once per process.
template <App A>
void run() {
  run_con<A>(servicios_del_sistema());
}

}  // namespace dravel_ui
