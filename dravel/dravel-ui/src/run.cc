#include "dravel_ui/run.h"

#include <dravel_hal/aviso.h>

#include "eventloop/timing.h"
#include "fatal.h"
#include "rueda.h"
#include "runtime.h"

namespace dravel_ui::detail {

void ejecutar(AppBridge& app, Servicios servicios) {
  eventloop::timing_hito("run:entrada");
  instalar_gancho_fatal();

  auto loop = servicios.crear_event_loop();
  if (!loop) {
    dravel_hal::aviso::escribir(
        "dravel-ui · no pude crear el event loop ({}): no hay compositor/display accesible. "
        "Salgo sin panichear.",
        display(loop.error()));
    salir(3);
  }
  // The settings watcher's threads start once the shell has: a process with threads locks
  // every character the C library reads, and the shell's start reads the keyboard's compose
  // table a character at a time.
  rueda::sembrar_politica_rueda();
  {
    Runtime runtime(app, AnyHandle::proxy((*loop)->proxy()), servicios);
    std::expected<void, ErrorShell> fin = (*loop)->run(runtime);
    if (!fin) {
      dravel_hal::aviso::escribir("dravel-ui · el event loop terminó con error: {}",
                                  display(fin.error()));
      salir(3);
    }
    // Jobs and the settings watcher may still be running: the process ends here, without the
    // static destructors (or the shell's shutdown) they could race with, and without dropping
    // the runtime first. The window, the connections and the GPU's memory go with the
    // process; the driver's own teardown of its device (it joins its threads and writes its
    // caches out) takes seconds on a busy machine, and the window would stay on the screen,
    // closed but not gone, all that time.
    if (hay_hilos_sueltos()) salir(0);
    runtime.soltar();
  }
  loop->reset();
}

}  // namespace dravel_ui::detail
