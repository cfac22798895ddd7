#include "oskel_config/reloj.h"

#include <base/texto.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <mutex>

#include "caches.h"
#include "decode.h"
#include "escritura.h"
#include "oskel_config/capas.h"
#include "oskel_config/entorno.h"

namespace oskel_config::reloj {
namespace {

constexpr const char* kClockFile = "reloj-de-grabacion.json";

const std::array<detail::Field<Estaca>, 6> kEstacaFields{
    OSKEL_FIELD(Estaca, n),     OSKEL_FIELD(Estaca, hora),   OSKEL_FIELD(Estaca, gradiente),
    OSKEL_FIELD(Estaca, desde), OSKEL_FIELD(Estaca, creada), OSKEL_FIELD(Estaca, archivo),
};
using R = RelojDeGrabacion;
const std::array<detail::Field<R>, 12> kRelojFields{
    OSKEL_FIELD(R, grabando),         OSKEL_FIELD(R, real_inicio), OSKEL_FIELD(R, hora_inicio),
    OSKEL_FIELD(R, gradiente_inicio), OSKEL_FIELD(R, velocidad),   OSKEL_FIELD(R, arco),
    OSKEL_FIELD(R, hora_pedida),      OSKEL_FIELD(R, hora_fin),    OSKEL_FIELD(R, gradiente_fin),
    OSKEL_FIELD(R, estacas),          OSKEL_FIELD(R, desde),       OSKEL_FIELD(R, toma_desde),
};

nlohmann::ordered_json optional_number(const std::optional<uint32_t>& value) {
  if (value) return *value;
  return nullptr;
}

struct Cache {
  std::mutex mutex;
  std::optional<std::pair<std::chrono::steady_clock::time_point, RelojDeGrabacion>> entry;
};

Cache& cache() {
  // Never destroyed: the debounce thread may still read while the process exits.
  static Cache* instance = new Cache();
  return *instance;
}

double speed_of(uint32_t percent) {
  return static_cast<double>(std::min<uint32_t>(percent, 1000)) / 100.0;
}

// The fields of a local date and time read from a fake time.
struct LocalTime {
  long year = 0;
  int month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

bool read_number(std::string_view& text, size_t max_digits, long& out) {
  size_t digits = 0;
  long value = 0;
  while (digits < text.size() && digits < max_digits && text[digits] >= '0' &&
         text[digits] <= '9') {
    value = value * 10 + (text[digits] - '0');
    ++digits;
  }
  if (digits == 0) return false;
  text.remove_prefix(digits);
  out = value;
  return true;
}

// Reads `text` whole by `format`, whose items are %Y, %m, %d, %H, %M and %S; a blank in the
// format matches any run of white space, itself included.
bool read_format(std::string_view text, std::string_view format, LocalTime& out) {
  LocalTime read;
  for (size_t i = 0; i < format.size(); ++i) {
    char item = format[i];
    if (item == ' ') {
      while (!text.empty() &&
             (text.front() == ' ' || (text.front() >= '\t' && text.front() <= '\r')))
        text.remove_prefix(1);
      continue;
    }
    if (item != '%') {
      if (text.empty() || text.front() != item) return false;
      text.remove_prefix(1);
      continue;
    }
    long value = 0;
    char field = format[++i];
    if (!read_number(text, field == 'Y' ? 9 : 2, value)) return false;
    switch (field) {
      case 'Y':
        read.year = value;
        break;
      case 'm':
        read.month = static_cast<int>(value);
        break;
      case 'd':
        read.day = static_cast<int>(value);
        break;
      case 'H':
        read.hour = static_cast<int>(value);
        break;
      case 'M':
        read.minute = static_cast<int>(value);
        break;
      case 'S':
        read.second = static_cast<int>(value);
        break;
    }
  }
  if (!text.empty()) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (read.month < 1 || read.month > 12) return false;
  bool leap = (read.year % 4 == 0 && read.year % 100 != 0) || read.year % 400 == 0;
  int days = kDays[read.month - 1] + (read.month == 2 && leap ? 1 : 0);
  if (read.day < 1 || read.day > days) return false;
  if (read.hour > 23 || read.minute > 59 || read.second > 59) return false;
  out = read;
  return true;
}

// The earliest instant at which the local clock shows `local`; none when it never does.
std::optional<double> local_to_epoch(const LocalTime& local) {
  std::optional<time_t> earliest;
  for (int dst : {0, 1}) {
    std::tm fields{};
    fields.tm_year = static_cast<int>(local.year - 1900);
    fields.tm_mon = local.month - 1;
    fields.tm_mday = local.day;
    fields.tm_hour = local.hour;
    fields.tm_min = local.minute;
    fields.tm_sec = local.second;
    fields.tm_isdst = dst;
    time_t instant = std::mktime(&fields);
    std::tm back{};
    if (localtime_r(&instant, &back) == nullptr) continue;
    if (back.tm_year + 1900L != local.year || back.tm_mon != local.month - 1 ||
        back.tm_mday != local.day || back.tm_hour != local.hour || back.tm_min != local.minute ||
        back.tm_sec != local.second) {
      continue;
    }
    if (!earliest || instant < *earliest) earliest = instant;
  }
  if (!earliest) return std::nullopt;
  return static_cast<double>(*earliest);
}

// Writes the state and says whether the new file is in place.
bool save(const RelojDeGrabacion& state, const std::optional<std::filesystem::path>& home) {
  auto path = ruta_del_reloj(home);
  if (!path) return false;
  std::error_code ignored;
  std::filesystem::create_directories(path->parent_path(), ignored);
  std::string text;
  try {
    text = state.to_json().dump(2);
  } catch (const nlohmann::ordered_json::exception&) {
    return false;
  }
  // Each writer uses a temporary file of its own, so two programs saving at once cannot mix
  // their bytes in one temporary file; the last rename wins with a whole file.
  return detail::replace_file_privately(*path, text, 0666).has_value();
}

}  // namespace

nlohmann::ordered_json Estaca::to_json() const {
  nlohmann::ordered_json object;
  object["n"] = n;
  object["hora"] = hora;
  object["gradiente"] = gradiente;
  object["desde"] = optional_number(desde);
  object["creada"] = creada;
  object["archivo"] = archivo;
  return object;
}

JsonResult<Estaca> Estaca::from_json(const Json& value) {
  return detail::read_record(value, "struct Estaca", kEstacaFields, Estaca{}, 3);
}

const Estaca* RelojDeGrabacion::estaca(uint32_t number) const {
  auto found =
      std::ranges::find_if(estacas, [&](const Estaca& stake) { return stake.n == number; });
  return found == estacas.end() ? nullptr : &*found;
}

std::optional<uint32_t> RelojDeGrabacion::partida() const {
  if (desde && estaca(*desde) != nullptr) return desde;
  return toma_desde;
}

uint32_t RelojDeGrabacion::proxima() const {
  uint32_t next = 0;
  for (const Estaca& stake : estacas) next = std::max(next, stake.n + 1);
  return next;
}

nlohmann::ordered_json RelojDeGrabacion::to_json() const {
  nlohmann::ordered_json object;
  object["grabando"] = grabando;
  object["real_inicio"] = real_inicio;
  object["hora_inicio"] = hora_inicio;
  object["gradiente_inicio"] = gradiente_inicio;
  object["velocidad"] = velocidad;
  object["arco"] = arco;
  object["hora_pedida"] = hora_pedida;
  object["hora_fin"] = hora_fin;
  object["gradiente_fin"] = gradiente_fin;
  object["estacas"] = nlohmann::ordered_json::array();
  for (const Estaca& stake : estacas) object["estacas"].push_back(stake.to_json());
  object["desde"] = optional_number(desde);
  object["toma_desde"] = optional_number(toma_desde);
  return object;
}

JsonResult<RelojDeGrabacion> RelojDeGrabacion::from_json(const Json& value) {
  return detail::read_record(value, "struct RelojDeGrabacion", kRelojFields, RelojDeGrabacion{});
}

JsonResult<RelojDeGrabacion> RelojDeGrabacion::from_json_text(std::string_view text) {
  return detail::read_record_text<RelojDeGrabacion>(text);
}

std::optional<std::filesystem::path> ruta_del_reloj(
    const std::optional<std::filesystem::path>& home) {
  if (home) return *home / ".local/state" / "oskel" / kClockFile;
  auto state = detail::xdg_dir("XDG_STATE_HOME", ".local/state");
  if (!state) return std::nullopt;
  return *state / "oskel" / kClockFile;
}

RelojDeGrabacion reloj_de_grabacion_en(const std::optional<std::filesystem::path>& home) {
  auto path = ruta_del_reloj(home);
  if (!path) return {};
  auto bytes = detail::read_file(*path);
  if (!bytes) return {};
  auto state = RelojDeGrabacion::from_json_text(*bytes);
  if (!state) return {};
  return std::move(*state);
}

RelojDeGrabacion reloj_de_grabacion() {
  auto now = entorno()->reloj_monotono();
  Cache& shared = cache();
  std::lock_guard guard(shared.mutex);
  if (shared.entry && now - shared.entry->first < std::chrono::milliseconds(500))
    return shared.entry->second;
  RelojDeGrabacion state = reloj_de_grabacion_en(std::nullopt);
  shared.entry.emplace(now, state);
  return state;
}

double reloj_real() {
  auto since_epoch = entorno()->reloj_del_sistema().time_since_epoch();
  if (since_epoch.count() < 0) return 0;
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
  auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds);
  return static_cast<double>(seconds.count()) + static_cast<double>(nanoseconds.count()) / 1e9;
}

double reloj_ahora() {
  RelojDeGrabacion state = reloj_de_grabacion();
  double now = reloj_real();
  if (state.grabando) return now - state.real_inicio + state.hora_inicio;
  return now;
}

double velocidad_del_escritorio(const OskelConfig& record) {
  return speed_of(record.accent_gradient_speed);
}
double velocidad_de_grabacion(const OskelConfig& record) {
  return speed_of(record.recording_gradient_speed);
}

double gradiente_en(const RelojDeGrabacion& state, const OskelConfig& record, double t) {
  if (state.grabando) return (t - state.real_inicio) * state.velocidad + state.gradiente_inicio;
  return t * velocidad_del_escritorio(record);
}

double tiempo_del_gradiente(const OskelConfig& record) {
  RelojDeGrabacion state = reloj_de_grabacion();
  return gradiente_en(state, record, reloj_real());
}

uint32_t arco_del_gradiente(const OskelConfig& record) {
  RelojDeGrabacion state = reloj_de_grabacion();
  if (state.grabando && state.arco != 0) return state.arco;
  return record.accent_gradient_span;
}

std::optional<double> leer_hora_falsa(std::string_view text) {
  std::string_view trimmed = base::texto::recortar(text);
  if (trimmed.empty()) return std::nullopt;
  static constexpr std::string_view kFormats[] = {"%Y-%m-%d %H:%M:%S", "%Y-%m-%d %H:%M",
                                                  "%Y-%m-%d"};
  for (std::string_view format : kFormats) {
    LocalTime local;
    if (read_format(trimmed, format, local)) return local_to_epoch(local);
  }
  return std::nullopt;
}

RelojDeGrabacion arranque(const RelojDeGrabacion& state, const OskelConfig& record, double now) {
  RelojDeGrabacion next = state;
  std::string requested(base::texto::recortar(record.recording_fake_time));
  std::optional<double> fake = leer_hora_falsa(requested);
  const Estaca* chosen = state.desde ? state.estaca(*state.desde) : nullptr;
  if (chosen != nullptr) {
    next.hora_inicio = fake ? chosen->hora : now;
    next.gradiente_inicio = chosen->gradiente;
    next.toma_desde = chosen->n;
  } else {
    bool continues = requested == state.hora_pedida && state.hora_fin > 0;
    next.hora_inicio = fake ? (continues ? state.hora_fin : *fake) : now;
    next.gradiente_inicio =
        state.gradiente_fin == 0 ? now * velocidad_del_escritorio(record) : state.gradiente_fin;
    bool add_stake =
        requested.empty() ? state.estacas.empty() : !(continues && !state.estacas.empty());
    if (add_stake) {
      Estaca stake{state.proxima(), next.hora_inicio, next.gradiente_inicio, std::nullopt, now, {}};
      next.toma_desde = stake.n;
      next.estacas.push_back(std::move(stake));
    }
  }
  next.desde.reset();
  next.grabando = true;
  next.real_inicio = now;
  next.velocidad = velocidad_de_grabacion(record);
  next.arco = record.recording_gradient_span;
  next.hora_pedida = std::move(requested);
  return next;
}

RelojDeGrabacion cierre(const RelojDeGrabacion& state, double now) {
  RelojDeGrabacion next = state;
  next.grabando = false;
  if (state.grabando) {
    double elapsed = now - state.real_inicio;
    next.hora_fin = state.hora_inicio + elapsed;
    next.gradiente_fin = state.velocidad * elapsed + state.gradiente_inicio;
  }
  return next;
}

RelojDeGrabacion clavar(const RelojDeGrabacion& state, double now, std::string_view archivo) {
  RelojDeGrabacion next = cierre(state, now);
  Estaca stake{next.proxima(),  next.hora_fin, next.gradiente_fin,
               next.toma_desde, now,           std::string(archivo)};
  next.toma_desde = stake.n;
  next.desde.reset();
  next.estacas.push_back(std::move(stake));
  return next;
}

std::pair<RelojDeGrabacion, std::vector<std::string>> quitar_estacas(
    const RelojDeGrabacion& state, const std::vector<uint32_t>& numbers) {
  auto removed = [&](uint32_t number) {
    return std::ranges::find(numbers, number) != numbers.end();
  };
  std::vector<std::string> files;
  for (const Estaca& stake : state.estacas) {
    if (removed(stake.n) && !stake.archivo.empty()) files.push_back(stake.archivo);
  }
  RelojDeGrabacion next = state;
  std::erase_if(next.estacas, [&](const Estaca& stake) { return removed(stake.n); });
  if (next.estacas.empty()) return {RelojDeGrabacion{}, std::move(files)};

  std::optional<uint32_t> anchor;
  if (state.desde && state.estaca(*state.desde) != nullptr) {
    anchor = state.desde;
  } else if (state.toma_desde) {
    anchor = state.toma_desde;
  }
  if (!anchor || !removed(*anchor)) return {std::move(next), std::move(files)};

  // Walk back along the takes' origins to the nearest stake that survives. The steps are
  // bounded because origins read from a file may form a cycle.
  std::optional<uint32_t> candidate = anchor;
  size_t steps = 0;
  while (candidate && removed(*candidate)) {
    if (++steps > state.estacas.size() + 1) {
      candidate.reset();
      break;
    }
    const Estaca* stake = state.estaca(*candidate);
    candidate = stake != nullptr ? stake->desde : std::nullopt;
  }
  next.desde = candidate;
  next.toma_desde = candidate;
  return {std::move(next), std::move(files)};
}

void guardar(const RelojDeGrabacion& state, const std::optional<std::filesystem::path>& home,
             const std::optional<Propietario>& owner) {
  // The owner matters only on platforms where created folders are handed to a user; here
  // the folders are the writer's own.
  (void)owner;
  save(state, home);
}

void empezar_grabacion_en(const std::optional<std::filesystem::path>& home,
                          const std::optional<Propietario>& owner, const OskelConfig& record) {
  guardar(arranque(reloj_de_grabacion_en(home), record, reloj_real()), home, owner);
}

void terminar_grabacion_en(const std::optional<std::filesystem::path>& home,
                           const std::optional<Propietario>& owner) {
  guardar(cierre(reloj_de_grabacion_en(home), reloj_real()), home, owner);
}

void clavar_estaca_en(const std::optional<std::filesystem::path>& home,
                      const std::optional<Propietario>& owner, std::string_view archivo) {
  guardar(clavar(reloj_de_grabacion_en(home), reloj_real(), archivo), home, owner);
}

void elegir_estaca(std::optional<uint32_t> number) {
  RelojDeGrabacion state = reloj_de_grabacion_en(std::nullopt);
  state.desde = number && state.estaca(*number) != nullptr ? number : std::nullopt;
  guardar(state, std::nullopt, std::nullopt);
}

void borrar_estacas() { guardar(RelojDeGrabacion{}, std::nullopt, std::nullopt); }

std::vector<std::string> borrar_tomas(const std::vector<uint32_t>& numbers) {
  auto [state, files] = quitar_estacas(reloj_de_grabacion_en(std::nullopt), numbers);
  if (!save(state, std::nullopt)) return {};
  return std::move(files);
}

}  // namespace oskel_config::reloj

namespace oskel_config::detail {

void vaciar_cache_del_reloj() {
  auto& shared = reloj::cache();
  std::lock_guard guard(shared.mutex);
  shared.entry.reset();
}

}  // namespace oskel_config::detail
