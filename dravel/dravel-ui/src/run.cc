#include "dravel_ui/run.h"

#include <dravel_hal/aviso.h>

#include <cstdlib>

#include "eventloop/timing.h"
#include "fatal.h"
#include "rueda.h"
#include "runtime.h"

namespace dravel_ui::detail {

void ejecutar(AppBridge& app, Servicios servicios) {
  eventloop::timing_hito("run:entrada");
  instalar_gancho_fatal();
  // The GPU driver's shader cache on disk has a thread of its own at the lowest priority. On a
  // busy machine that thread is the last of the process to end, and the kernel frees the whole
  // process's memory on it, at its priority: a close then took seconds to end the program
  // after its window was gone. The few shaders here compile in less time than the cache takes
  // to be read. Set before the driver loads and before any thread starts; a cache the user
  // asked for is kept.
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);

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
