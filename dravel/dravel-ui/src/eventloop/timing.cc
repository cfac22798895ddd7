/*
 * Prints wall-clock milestones when DRAVEL_TIMING is set, and remembers whether the application
 * has been updated. The one-time milestones go through timing_hito, each behind its own once flag,
 * while the update flag is a separate process-wide atomic that nothing here clears.
 * timing_present_tras_update does not look at that flag, so the check is left to its caller.
 */
#include "eventloop/timing.h"

#include <base/entorno.h>
#include <dravel_hal/aviso.h>
#include <fmt/format.h>

#include <atomic>
#include <mutex>

namespace dravel_ui::eventloop {

uint64_t epoch_ms(std::chrono::system_clock::time_point instante) {
  const auto desde = instante.time_since_epoch();
  // Without this, a negative count would wrap to a huge unsigned number.
  if (desde.count() < 0) return 0;
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(desde).count());
}

std::string linea_hito(std::string_view nombre, uint64_t ms) {
  return fmt::format("[dravel-timing] {} epoch_ms={}", nombre, ms);
}

void timing_hito(std::string_view nombre) {
  if (!base::entorno::variable("DRAVEL_TIMING")) return;
  dravel_hal::aviso::escribir("[dravel-timing] {} epoch_ms={}", nombre,
                              epoch_ms(std::chrono::system_clock::now()));
}

void timing_primer_present() {
  static std::once_flag UNA_VEZ;
  std::call_once(UNA_VEZ, [] { timing_hito("primer-present"); });
}

namespace {
std::atomic<bool> HUBO_UPDATE{false};
}  // namespace

void timing_update() { HUBO_UPDATE.store(true, std::memory_order_relaxed); }

bool timing_hubo_update() { return HUBO_UPDATE.load(std::memory_order_relaxed); }

void timing_present_tras_update() {
  static std::once_flag UNA_VEZ;
  std::call_once(UNA_VEZ, [] { timing_hito("primer-present-tras-update"); });
}

}  // namespace dravel_ui::eventloop
