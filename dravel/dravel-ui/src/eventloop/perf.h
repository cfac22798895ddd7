// The performance report: with DRAVEL_PERF set, every frame the runtime draws fills a sample
// of where its time went, and every N samples one "[dravel-perf] " line sums them up (mean and
// 95th percentile per phase, the wall time between frames, cache and recycling rates, and the
// allocations per phase when the counting allocator is built in). With DRAVEL_BOUNDARY_HINT
// set, every N painted frames the subtrees that would profit from a repaint boundary are
// listed on standard output. Without the variables nothing is measured.
//
// Thread-safety: the batch, the gap clock and the hint counter are the UI thread's; the
// counters below are atomics that any thread may bump.
#pragma once

#include <dravel_compositor/sugerencia.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace dravel_ui::eventloop::perf {

struct FrameSample {
  double view_us = 0, mount_us = 0, layout_us = 0, paint_us = 0, raster_us = 0, gpu_us = 0;
  double over_paint_us = 0, over_tex_us = 0, over_raster_us = 0, submit_us = 0;
  double present_us = 0, acquire_us = 0, entre_us = 0, otros_us = 0, total_us = 0;
  uint64_t nodos = 0, boundary_hits = 0, boundary_miss = 0;
  uint64_t allocs_total = 0, allocs_view = 0, allocs_mount = 0, allocs_layout = 0, allocs_paint = 0;
  uint64_t bytes_total = 0, bytes_view = 0, bytes_mount = 0, bytes_layout = 0, bytes_paint = 0;
  bool over_cache_hit = false;
  bool salteado = false;
  bool layout_reusado = false;
  bool mount_reciclado = false;
  bool layout_reciclado = false;
};

// A setting's frame count from the variable's value: none when unset, empty or "0"; the
// value when it is an unsigned decimal (optional "+") of at least 2; else `defecto`.
std::optional<uint64_t> leer_intervalo(std::optional<std::string_view> valor, uint64_t defecto);

// DRAVEL_PERF (default 60) and DRAVEL_BOUNDARY_HINT (default 120), read once.
std::optional<uint64_t> interval();
std::optional<uint64_t> boundary_hint();

// Adds the sample to the batch and reports a full batch.
void submit(const FrameSample& sample);
// The report line of a batch, without its end; nothing for an empty batch. Moves the
// previous values of the retained and occluded counters forward.
std::optional<std::string> linea_de_reporte(std::span<const FrameSample> batch);
void report(std::span<const FrameSample> batch);

void set_tam_view(uint64_t bytes);
void set_censo(uint64_t nodos, uint64_t raros);
// The census flag: true the first time only.
bool tomar_censo();

// Microseconds since the end of the previous presented frame, 0 before the first.
double hueco();
void sellar_fin();
// The time booked to event handling since the last call.
double tomar_otros();

// The hint's text for the frame's suggestions (every `boundary_hint` calls), or nothing.
std::optional<std::string> texto_boundaries(
    std::span<const dravel_compositor::sugerencia::SugerenciaBoundary> sugerencias);
void reportar_boundaries(
    std::span<const dravel_compositor::sugerencia::SugerenciaBoundary> sugerencias);

// Frames presented again from the retained scene, and frames skipped as occluded.
extern std::atomic<uint64_t> RETENIDOS;
extern std::atomic<uint64_t> OCLUIDOS;

// The counting allocator's totals; 0 when it is not built in.
uint64_t asignaciones();
uint64_t bytes_asignados();

// Books the time until it ends to event handling outside frames.
class CronometroOtros {
 public:
  CronometroOtros();
  ~CronometroOtros();
  CronometroOtros(const CronometroOtros&) = delete;
  CronometroOtros& operator=(const CronometroOtros&) = delete;

 private:
  std::optional<std::chrono::steady_clock::time_point> inicio_;
};

// A duration in microseconds.
double micros(std::chrono::steady_clock::duration d);

}  // namespace dravel_ui::eventloop::perf
