// The performance report and the repaint-boundary hint.
#include "eventloop/perf.h"

#include <base/entorno.h>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "eventloop/aviso.h"

namespace dravel_ui::eventloop::perf {

std::atomic<uint64_t> RETENIDOS{0};
std::atomic<uint64_t> OCLUIDOS{0};

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<uint64_t> TAM_VIEW{0};
std::atomic<uint64_t> CENSO_NODOS{0};
std::atomic<uint64_t> CENSO_RAROS{0};
std::atomic<bool> CENSO_HECHO{false};
// The counter values at the last report line. The counters themselves are never reset here, so
// each line prints the growth since the one before.
std::atomic<uint64_t> PREVIO_RETENIDOS{0};
std::atomic<uint64_t> PREVIO_OCLUIDOS{0};

// The samples waiting for a full batch, one buffer per thread; samples submitted from two threads
// would fill two separate batches.
thread_local std::vector<FrameSample> BUF;
thread_local std::optional<Clock::time_point> FIN_PREVIO;
// Microseconds gathered by `CronometroOtros` since `tomar_otros` last emptied it.
thread_local double OTROS = 0.0;
thread_local uint64_t CUADROS_HINT = 0;

struct MediaP95 {
  double media = 0.0;
  double p95 = 0.0;
};

// Mean and 95th percentile of one field. The batch must not be empty: n - 1 would wrap around and
// the mean would divide by zero.
template <typename F>
MediaP95 media_p95(std::span<const FrameSample> batch, F campo) {
  std::vector<double> valores;
  valores.reserve(batch.size());
  double suma = 0.0;
  for (const FrameSample& s : batch) {
    const double v = static_cast<double>(campo(s));
    suma += v;
    valores.push_back(v);
  }
  const size_t n = batch.size();
  std::sort(valores.begin(), valores.end());
  // The percentile is a sample picked by rank, without interpolation. With n = 60, 60 * 0.95 = 57
  // picks the 58th smallest value; with n = 2 the index is 1, the larger of the two.
  const size_t i = std::min(n - 1, static_cast<size_t>(std::floor(static_cast<double>(n) * 0.95)));
  return {suma / static_cast<double>(n), valores[i]};
}

template <typename F>
double media(std::span<const FrameSample> batch, F campo) {
  double suma = 0.0;
  for (const FrameSample& s : batch) suma += static_cast<double>(campo(s));
  return suma / static_cast<double>(batch.size());
}

template <typename F>
size_t cuantos(std::span<const FrameSample> batch, F campo) {
  return static_cast<size_t>(std::count_if(batch.begin(), batch.end(), campo));
}

// The growth of a counter, held at 0 when the later reading is lower, since the unsigned
// subtraction would otherwise wrap to a huge number.
uint64_t diferencia(uint64_t ahora, uint64_t antes) { return ahora > antes ? ahora - antes : 0; }

}  // namespace

std::optional<uint64_t> leer_intervalo(std::optional<std::string_view> valor, uint64_t defecto) {
  // Just the exact text "0" switches the setting off. "00" passes this test, parses to 0 and ends
  // as the default.
  if (!valor || valor->empty() || *valor == "0") return std::nullopt;
  std::string_view texto = *valor;
  // `from_chars` accepts no leading plus, so one is dropped here. "+60" gives 60, while a lone "+"
  // leaves nothing and falls to the default.
  if (texto.front() == '+') texto.remove_prefix(1);
  if (texto.empty() ||
      !std::all_of(texto.begin(), texto.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return defecto;
  uint64_t n = 0;
  const auto [fin, error] = std::from_chars(texto.data(), texto.data() + texto.size(), n);
  // A number too large for 64 bits ends here and gives the default rather than a clamped value.
  if (error != std::errc() || fin != texto.data() + texto.size()) return defecto;
  // "1" is a valid number but below the minimum of 2, so it gives the default too.
  return n >= 2 ? n : defecto;
}

std::optional<uint64_t> interval() {
  // The static is initialised on the first call, so changing the variable later in the process has
  // no effect.
  static const std::optional<uint64_t> valor = [] {
    std::optional<std::string> texto = base::entorno::variable("DRAVEL_PERF");
    return leer_intervalo(texto ? std::optional<std::string_view>(*texto) : std::nullopt, 60);
  }();
  return valor;
}

std::optional<uint64_t> boundary_hint() {
  static const std::optional<uint64_t> valor = [] {
    std::optional<std::string> texto = base::entorno::variable("DRAVEL_BOUNDARY_HINT");
    return leer_intervalo(texto ? std::optional<std::string_view>(*texto) : std::nullopt, 120);
  }();
  return valor;
}

void submit(const FrameSample& sample) {
  const std::optional<uint64_t> n = interval();
  if (!n) return;
  BUF.push_back(sample);
  // The report is made inside the call that completes the batch. A batch that never fills is never
  // reported.
  if (BUF.size() >= *n) {
    report(BUF);
    BUF.clear();
  }
}

std::optional<std::string> linea_de_reporte(std::span<const FrameSample> b) {
  if (b.empty()) return std::nullopt;
  const size_t n = b.size();
  uint64_t nodes = 0;
  // The node count shown is the largest of the batch, not a mean.
  for (const FrameSample& s : b) nodes = std::max(nodes, s.nodos);

  const MediaP95 total = media_p95(b, [](const FrameSample& s) { return s.total_us; });
  const MediaP95 view = media_p95(b, [](const FrameSample& s) { return s.view_us; });
  const MediaP95 mount = media_p95(b, [](const FrameSample& s) { return s.mount_us; });
  const MediaP95 layout = media_p95(b, [](const FrameSample& s) { return s.layout_us; });
  const MediaP95 paint = media_p95(b, [](const FrameSample& s) { return s.paint_us; });
  const MediaP95 raster = media_p95(b, [](const FrameSample& s) { return s.raster_us; });
  const MediaP95 gpu = media_p95(b, [](const FrameSample& s) { return s.gpu_us; });
  const MediaP95 present = media_p95(b, [](const FrameSample& s) { return s.present_us; });
  const MediaP95 acquire = media_p95(b, [](const FrameSample& s) { return s.acquire_us; });
  const MediaP95 entre = media_p95(b, [](const FrameSample& s) { return s.entre_us; });
  const double otros = media(b, [](const FrameSample& s) { return s.otros_us; });
  const double over_paint = media(b, [](const FrameSample& s) { return s.over_paint_us; });
  const double over_tex = media(b, [](const FrameSample& s) { return s.over_tex_us; });
  const double over_raster = media(b, [](const FrameSample& s) { return s.over_raster_us; });
  const double submit_m = media(b, [](const FrameSample& s) { return s.submit_us; });

  // Idle time is the gap between frames less the event handling booked in it, held at 0 because
  // the two are measured separately.
  const double ocio = std::max(entre.media - otros, 0.0);
  // Wall time per frame is gap, acquire and total together. With means of 12000, 667 and 4000 µs
  // it is 16667 µs, which gives 60.0 fps; a sum of zero prints 0 instead of dividing by it.
  const double pared = entre.media + acquire.media + total.media;
  const double fps = pared > 0.0 ? 1'000'000.0 / pared : 0.0;

  std::string boundary;
  // The samples are read as running totals, so the batch's share is last minus first: 100 hits in
  // the first sample and 340 in the last print 240.
  const uint64_t hits = diferencia(b.back().boundary_hits, b.front().boundary_hits);
  const uint64_t miss = diferencia(b.back().boundary_miss, b.front().boundary_miss);
  if (hits + miss != 0) boundary = fmt::format(" | boundary {} hits / {} miss", hits, miss);

  std::string salteados_seg;
  const size_t salteados = cuantos(b, [](const FrameSample& s) { return s.salteado; });
  const uint64_t ret = RETENIDOS.load();
  const uint64_t ocl = OCLUIDOS.load();
  // The exchange reads the previous value and stores the new one in a single step. Building a line
  // therefore has a side effect: a second call with no new frames counts 0 for both.
  const uint64_t retenidos = diferencia(ret, PREVIO_RETENIDOS.exchange(ret));
  const uint64_t tapados = diferencia(ocl, PREVIO_OCLUIDOS.exchange(ocl));
  if (salteados > 0 || retenidos > 0 || tapados > 0)
    salteados_seg =
        fmt::format(" | salteados {}/{} retenidos {} tapados {}", salteados, n, retenidos, tapados);

  std::string over;
  // The over-layer segment is left out when its four mean times are all zero.
  if (over_paint + over_tex + over_raster + submit_m > 0.0)
    over = fmt::format(
        " | over-paint {:.0f} over-tex {:.0f} over-raster {:.0f} over-cache {}/{} submit {:.0f}",
        over_paint, over_tex, over_raster,
        cuantos(b, [](const FrameSample& s) { return s.over_cache_hit; }), n, submit_m);

  std::string alloc;
  // A total of zero allocations is taken to mean that the counting allocator is not built in.
  if (asignaciones() == 0) {
    alloc = " | alloc n/a (--features dravel-ui/perf-alloc)";
  } else {
    const MediaP95 a = media_p95(b, [](const FrameSample& s) { return s.allocs_total; });
    const double av = media(b, [](const FrameSample& s) { return s.allocs_view; });
    const double am = media(b, [](const FrameSample& s) { return s.allocs_mount; });
    const double al = media(b, [](const FrameSample& s) { return s.allocs_layout; });
    const double ap = media(b, [](const FrameSample& s) { return s.allocs_paint; });
    const double kt = media(b, [](const FrameSample& s) { return s.bytes_total; }) / 1024.0;
    const double kv = media(b, [](const FrameSample& s) { return s.bytes_view; }) / 1024.0;
    const double km = media(b, [](const FrameSample& s) { return s.bytes_mount; }) / 1024.0;
    const double kl = media(b, [](const FrameSample& s) { return s.bytes_layout; }) / 1024.0;
    const double kp = media(b, [](const FrameSample& s) { return s.bytes_paint; }) / 1024.0;
    // The last pair is what the four named phases leave of the total, held at 0 so that rounding
    // in the means cannot print a negative remainder.
    alloc = fmt::format(
        " | alloc {:.0f}/{:.0f} ({:.0f} KB) [view {:.0f}·{:.0f}K mount {:.0f}·{:.0f}K layout "
        "{:.0f}·{:.0f}K paint {:.0f}·{:.0f}K resto {:.0f}·{:.0f}K]",
        a.media, a.p95, kt, av, kv, am, km, al, kl, ap, kp,
        std::max(a.media - av - am - al - ap, 0.0), std::max(kt - kv - km - kl - kp, 0.0));
  }

  std::string censo;
  const uint64_t censo_nodos = CENSO_NODOS.load();
  // Until `set_censo` stores a node count there is no census to show, and this test also keeps the
  // percentage from dividing by zero. 50 rare nodes of 200 print 25%.
  if (censo_nodos != 0) {
    const uint64_t raros = CENSO_RAROS.load();
    censo = fmt::format(" rare={}/{}({:.0f}%)", raros, censo_nodos,
                        static_cast<double>(raros) * 100.0 / static_cast<double>(censo_nodos));
  }

  return fmt::format(
      "[dravel-perf] n={} nodes={} View={}B{} | total {:.0f}/{:.0f} | view {:.0f}/{:.0f} mount "
      "{:.0f}/{:.0f} layout {:.0f}/{:.0f} paint {:.0f}/{:.0f} raster {:.0f}/{:.0f} gpu "
      "{:.0f}/{:.0f} present {:.0f}/{:.0f} µs (media/p95) | pared {:.0f} = entre {:.0f}/{:.0f} "
      "(eventos {:.0f} + ocio {:.0f}) + acquire {:.0f}/{:.0f} + total {:.0f} ⇒ {:.1f} fps | "
      "layout-reuso {}/{} mount-reciclo {}/{} layout-reciclo {}/{}{}{}{}{}",
      n, nodes, TAM_VIEW.load(), censo, total.media, total.p95, view.media, view.p95, mount.media,
      mount.p95, layout.media, layout.p95, paint.media, paint.p95, raster.media, raster.p95,
      gpu.media, gpu.p95, present.media, present.p95, pared, entre.media, entre.p95, otros, ocio,
      acquire.media, acquire.p95, total.media, fps,
      cuantos(b, [](const FrameSample& s) { return s.layout_reusado; }), n,
      cuantos(b, [](const FrameSample& s) { return s.mount_reciclado; }), n,
      cuantos(b, [](const FrameSample& s) { return s.layout_reciclado; }), n, salteados_seg,
      boundary, over, alloc);
}

void report(std::span<const FrameSample> batch) {
  if (std::optional<std::string> linea = linea_de_reporte(batch)) aviso_error(*linea);
}

void set_tam_view(uint64_t bytes) { TAM_VIEW.store(bytes); }

void set_censo(uint64_t nodos, uint64_t raros) {
  CENSO_NODOS.store(nodos);
  CENSO_RAROS.store(raros);
}

// The exchange sets the flag and returns its old value at once, so even with concurrent callers a
// single one gets true.
bool tomar_censo() { return !CENSO_HECHO.exchange(true); }

double micros(Clock::duration d) {
  // Whole seconds and the nanosecond rest are converted apart and then added. 1.5 ms gives 0 s and
  // 1500000 ns, hence 1500 µs.
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(d);
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d - s);
  return (static_cast<double>(s.count()) + static_cast<double>(ns.count()) / 1e9) * 1e6;
}

double hueco() { return FIN_PREVIO ? micros(Clock::now() - *FIN_PREVIO) : 0.0; }

void sellar_fin() { FIN_PREVIO = Clock::now(); }

// Reading also empties the account, so that no event time is charged to two frames.
double tomar_otros() { return std::exchange(OTROS, 0.0); }

CronometroOtros::CronometroOtros() {
  // With the report off the start stays empty, and neither this nor the destructor reads the
  // clock.
  if (interval()) inicio_ = Clock::now();
}

CronometroOtros::~CronometroOtros() {
  // Each timer adds its whole span, so nested timers on a thread would book the inner time twice.
  if (inicio_) OTROS += micros(Clock::now() - *inicio_);
}

std::optional<std::string> texto_boundaries(
    std::span<const dravel_compositor::sugerencia::SugerenciaBoundary> sugerencias) {
  const std::optional<uint64_t> cada = boundary_hint();
  if (!cada) return std::nullopt;
  // With an interval of 120, 119 calls return nothing and the 120th goes on.
  if (CUADROS_HINT + 1 < *cada) {
    ++CUADROS_HINT;
    return std::nullopt;
  }
  // The count restarts before the list is looked at, so an empty list also waits a full interval
  // for its next turn.
  CUADROS_HINT = 0;
  if (sugerencias.empty()) return std::nullopt;
  size_t nodos = 0;
  for (const auto& s : sugerencias) nodos += s.node_count;
  std::string texto = fmt::format(
      "[dravel] {} subárbol(es) quieto(s), {} nodos que se repintan de gusto — poneles "
      ".repaint_boundary(clave):\n",
      sugerencias.size(), nodos);
  for (const auto& s : sugerencias) {
    texto += dravel_compositor::sugerencia::describir(s);
    texto += '\n';
  }
  return texto;
}

void reportar_boundaries(
    std::span<const dravel_compositor::sugerencia::SugerenciaBoundary> sugerencias) {
  if (std::optional<std::string> texto = texto_boundaries(sugerencias)) {
    std::fwrite(texto->data(), 1, texto->size(), stdout);
    // Standard output may be buffered in blocks when it is not a terminal; the flush makes the
    // hint appear at once.
    std::fflush(stdout);
  }
}

}  // namespace dravel_ui::eventloop::perf
