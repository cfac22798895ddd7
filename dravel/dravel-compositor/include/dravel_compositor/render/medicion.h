// Measuring mounted leaves for layout: texts through the typesetter, and leaves without
// text by their intrinsic size, keeping its aspect ratio. And the measures of painting
// itself: the process's layer budget and the layer-count probe.
//
// Thread-safety: the measuring functions use the typesetter, which one thread uses at a
// time. The layer budget and the probe may be used from any thread.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dravel_compositor/mounted.h"

namespace dravel_compositor::render::medicion {

using AvailableSpace = dravel_layout::AvailableSpace;

// The text laid out at the width the layout offers: a known width (plus one pixel, so that a
// text that exactly fits its measured width does not wrap when laid out again at it), else a
// definite available width, nothing at all for min-content and no limit for max-content or
// `no_wrap`. Returns (width, height), unrounded.
std::pair<float, float> measure_text_node(dravel_text::Typesetter& typesetter,
                                          const TextMeasure& text, std::optional<float> known_width,
                                          AvailableSpace available_width);

// The size of a leaf with an intrinsic size, under the layout's known dimensions and
// available space.
dravel_flex::Size<float> measure_intrinsic(IntrinsicSize size,
                                           dravel_flex::Size<std::optional<float>> known,
                                           dravel_flex::Size<AvailableSpace> available);

// The measure function of the frame's main layout: texts, then intrinsic sizes, else
// nothing. With `Intrinsic::Skip`, the one of every other pass: texts only.
enum class Intrinsic : bool { Skip, Use };
class MeasureNodes {
 public:
  MeasureNodes(dravel_text::Typesetter& typesetter, const Mounted& mounted,
               Intrinsic intrinsic = Intrinsic::Use)
      : typesetter_(typesetter), mounted_(mounted), intrinsic_(intrinsic) {}

  dravel_flex::Size<float> operator()(dravel_flex::Size<std::optional<float>> known,
                                      dravel_flex::Size<AvailableSpace> available,
                                      LayoutNodeId node) const;

 private:
  dravel_text::Typesetter& typesetter_;
  const Mounted& mounted_;
  Intrinsic intrinsic_;
};

// The layer budget: painting opens group-opacity and blend layers only while fewer than this
// many layers are open. 4 unless changed.
size_t max_capas();
// Sets the budget; 0 is ignored.
void set_max_capas(size_t n);

// The statistics of one painted tree, identified by its node count.
struct Forma {
  size_t nodes = 0;
  size_t calls = 0;
  size_t images = 0;       // images drawn
  size_t image_nodes = 0;  // nodes carrying an image
  size_t peak = 0;         // deepest layer stack
  bool operator==(const Forma&) const = default;
};

// Where the probe finds its switch and leaves its report. Both files live in the user's
// runtime folder, which no other user can write to: the marker counts only when the user
// owns it, and the report is opened without following a symbolic link, created private.
struct RutasSonda {
  std::optional<std::filesystem::path> marker;  // none: no marker is looked for
  std::optional<std::filesystem::path> report;  // none: the report goes to standard error only
  uid_t owner = 0;                              // whose marker and report count
};

// The paths in the runtime folder `xdg_runtime_dir` ("dravel-capas" and "dravel-capas.txt"),
// for the process's effective user. Nothing when the folder is not named, not absolute, not
// a folder, not the user's own or open to other users.
RutasSonda rutas_de_la_sonda(const char* xdg_runtime_dir);

// Whether the value of `DRAVEL_DEBUG_CAPAS` switches the probe on: set, valid UTF-8 and not
// exactly "0".
bool interruptor_de_entorno(const char* value);

// The layer-count probe: a switch, and a summary of what painting did, written at most once a
// second. Frame painting asks `activa` once per painted range and, when it was on, reports
// the range with `reportar`.
class SondaCapas {
 public:
  using Clock = std::function<Instant()>;
  using Sink = std::function<void(std::string_view line)>;  // gets each line without its end

  // `environment`: the probe is on whatever the marker says. `clock` and `sink` default to the
  // monotonic clock and standard error.
  SondaCapas(bool environment, RutasSonda paths, Clock clock = {}, Sink sink = {});

  // On by the environment; otherwise by the marker's presence, looked at most once a second.
  bool activa();
  // Records one painted range and, when a second has passed since the last summary, writes
  // "dravel-capas · en 1s por árbol: … · pico histórico N" to the sink and appends it to the
  // report file, then starts the statistics afresh.
  void reportar(size_t peak, size_t images, size_t image_nodes, size_t nodes);

 private:
  bool marker_present() const;
  void append_to_report(const std::string& line) const;

  const bool environment_;
  const RutasSonda paths_;
  const Clock clock_;
  const Sink sink_;

  std::mutex marker_lock_;
  std::optional<std::pair<bool, Instant>> marker_answer_;

  std::mutex forms_lock_;
  std::vector<Forma> forms_;
  std::optional<Instant> origin_;
  uint64_t last_report_ms_ = 0;

  std::atomic<size_t> peak_{0};
};

// The process's probe: switched by `DRAVEL_DEBUG_CAPAS` or by the marker in the runtime folder
// named by `XDG_RUNTIME_DIR`, both read once.
SondaCapas& sonda_del_proceso();
bool sonda_capas_activa();
void reportar_capas(size_t peak, size_t images, size_t image_nodes, size_t nodes);

}  // namespace dravel_compositor::render::medicion
