// The layer budget and the layer-count probe.
#include <base/entorno.h>
#include <base/texto.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "dravel_compositor/render/medicion.h"

namespace dravel_compositor::render::medicion {

namespace {

// A lone number that guards no other data, so relaxed access is enough.
std::atomic<size_t> g_max_capas{4};

}  // namespace

size_t max_capas() { return g_max_capas.load(std::memory_order_relaxed); }

// Zero is ignored and the earlier budget stays. A walk reads the budget when it is built, so a new
// value takes effect with the next painted range.
void set_max_capas(size_t n) {
  if (n != 0) g_max_capas.store(n, std::memory_order_relaxed);
}

// Gives both paths or neither. The folder must be an absolute path to a directory that belongs to
// the effective user and that neither group nor others can write to: mode 0700 passes, 0775 does
// not. Without paths the marker never counts as present and reports go to the sink alone.
RutasSonda rutas_de_la_sonda(const char* xdg_runtime_dir) {
  RutasSonda paths;
  paths.owner = geteuid();
  if (xdg_runtime_dir == nullptr || xdg_runtime_dir[0] != '/') return paths;
  struct stat folder {};
  if (stat(xdg_runtime_dir, &folder) != 0 || !S_ISDIR(folder.st_mode) ||
      folder.st_uid != paths.owner || (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return paths;
  const std::filesystem::path base(xdg_runtime_dir);
  paths.marker = base / "dravel-capas";
  paths.report = base / "dravel-capas.txt";
  return paths;
}

// Only the exact text "0" switches it off; "false" switches it on like any other valid text.
bool interruptor_de_entorno(const char* value) {
  return value != nullptr && base::texto::es_utf8(value) && std::string_view(value) != "0";
}

SondaCapas::SondaCapas(bool environment, RutasSonda paths, Clock clock, Sink sink)
    : environment_(environment),
      paths_(std::move(paths)),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
      sink_(sink ? std::move(sink) : Sink([](std::string_view line) {
        fmt::print(stderr, "{}\n", line);
        std::fflush(stderr);
      })) {}

bool SondaCapas::marker_present() const {
  if (!paths_.marker) return false;
  // Any kind of entry counts, a symbolic link as itself, but only one of the user's own.
  struct stat entry {};
  return lstat(paths_.marker->c_str(), &entry) == 0 && entry.st_uid == paths_.owner;
}

// The marker's answer is kept for a second, so painting many ranges does not query the file system
// each time. A marker that appears or vanishes is therefore noticed up to a second late. The
// environment switch is tested first and needs no lock.
bool SondaCapas::activa() {
  if (environment_) return true;
  std::lock_guard guard(marker_lock_);
  const Instant now = clock_();
  if (marker_answer_ && now - marker_answer_->second < std::chrono::seconds(1))
    return marker_answer_->first;
  const bool answer = marker_present();
  marker_answer_ = {answer, now};
  return answer;
}

void SondaCapas::append_to_report(const std::string& line) const {
  if (!paths_.report) return;
  // Never through a symbolic link, never waiting on a pipe, and only into a regular file of
  // the user's: the copy is lost rather than written anywhere else.
  const int fd = open(paths_.report->c_str(),
                      O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return;
  struct stat file {};
  // The checks are made on the open descriptor, so they hold for the very file that is written to,
  // even if the path is replaced meanwhile.
  if (fstat(fd, &file) == 0 && S_ISREG(file.st_mode) && file.st_uid == paths_.owner) {
    const std::string text = line + "\n";
    // One write, so that lines of several processes do not interleave; a short or failed
    // write loses only this copy of the line.
    [[maybe_unused]] const ssize_t written = write(fd, text.data(), text.size());
  }
  close(fd);
}

// Gathers one painted range into the totals and, about once a second, turns them into a line.
// Lines are written only from within a call, so totals wait until the next range is painted.
void SondaCapas::reportar(size_t peak, size_t images, size_t image_nodes, size_t nodes) {
  std::lock_guard guard(forms_lock_);
  // Trees are told apart only by their node count, so two with the same count share an entry.
  auto form = std::find_if(forms_.begin(), forms_.end(),
                           [nodes](const Forma& f) { return f.nodes == nodes; });
  if (form == forms_.end()) {
    forms_.push_back({nodes, 1, images, image_nodes, peak});
  } else {
    ++form->calls;
    form->images += images;
    form->image_nodes += image_nodes;
    form->peak = std::max(form->peak, peak);
  }

  size_t previous = peak_.load(std::memory_order_relaxed);
  // A failed exchange reloads previous, so the loop ends once the stored peak is at least this
  // one. The larger of the two is then the peak so far, whichever thread stored it.
  while (previous < peak && !peak_.compare_exchange_weak(previous, peak)) {
  }
  const size_t historical = std::max(previous, peak);

  const Instant now_instant = clock_();
  if (!origin_) origin_ = now_instant;
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(now_instant - *origin_).count();
  const uint64_t now = elapsed > 0 ? static_cast<uint64_t>(elapsed) : 0;
  // Time is counted from the first call, so that call never writes. Calls at 400 and 1200 ms write
  // at 1200, and the next line comes at 2200 or later. The first test keeps the unsigned
  // subtraction from wrapping.
  if (now < last_report_ms_ || now - last_report_ms_ < 1000) return;
  last_report_ms_ = now;

  std::stable_sort(forms_.begin(), forms_.end(),
                   [](const Forma& a, const Forma& b) { return a.calls > b.calls; });
  std::string joined;
  for (const Forma& f : forms_) {
    if (!joined.empty()) joined += " | ";
    joined +=
        fmt::format("{}n×{} img {}/{} prof {}", f.nodes, f.calls, f.images, f.image_nodes, f.peak);
  }
  const std::string line =
      fmt::format("dravel-capas · en 1s por árbol: {} · pico histórico {}", joined, historical);
  // Called with forms_lock_ held, so a sink must not report back into the same probe.
  sink_(line);
  append_to_report(line);
  // The totals start afresh for the next line, while peak_ is kept for the life of the probe.
  forms_.clear();
}

SondaCapas& sonda_del_proceso() {
  // Never destroyed: painting on another thread may still report while the process ends.
  static SondaCapas* probe = [] {
    // Both variables are read once, at first use; changing them later has no effect, whereas the
    // marker file can still switch the probe while the process runs.
    const auto value = base::entorno::en_bruto("DRAVEL_DEBUG_CAPAS");
    const auto folder = base::entorno::en_bruto("XDG_RUNTIME_DIR");
    return new SondaCapas(interruptor_de_entorno(value ? value->c_str() : nullptr),
                          rutas_de_la_sonda(folder ? folder->c_str() : nullptr));
  }();
  return *probe;
}

bool sonda_capas_activa() { return sonda_del_proceso().activa(); }

void reportar_capas(size_t peak, size_t images, size_t image_nodes, size_t nodes) {
  sonda_del_proceso().reportar(peak, images, image_nodes, nodes);
}

}  // namespace dravel_compositor::render::medicion
