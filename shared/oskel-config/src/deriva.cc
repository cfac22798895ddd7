#include "oskel_config/deriva.h"

#include <base/texto.h>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>

#include "caches.h"
#include "escritura.h"
#include "oskel_config/capas.h"
#include "oskel_config/entorno.h"
#include "oskel_config/reloj.h"

namespace oskel_config {
namespace {

constexpr uint32_t kNoStepSeen = 0xFFFFFFFFu;
std::atomic<uint32_t> ultimo{kNoStepSeen};

struct PowerCache {
  std::mutex mutex;
  std::optional<std::pair<std::chrono::steady_clock::time_point, bool>> entry;
};

PowerCache& power_cache() {
  // Never destroyed: the debounce thread may still ask while the process exits.
  static PowerCache* instance = new PowerCache();
  return *instance;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string read_trimmed(const std::filesystem::path& path) {
  // A power-supply attribute is a short line.
  auto content = detail::read_file(path, 4096);
  if (!content) return {};
  return std::string(base::texto::recortar(*content));
}

}  // namespace

std::optional<Rgb> parse_hex_rgb(std::string_view text) {
  std::string_view digits = base::texto::recortar(text);
  while (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
  for (char c : digits) {
    if (hex_digit(c) < 0) return std::nullopt;
  }
  auto pair = [&](size_t at) {
    return static_cast<uint8_t>(hex_digit(digits[at]) * 16 + hex_digit(digits[at + 1]));
  };
  auto single = [&](size_t at) { return static_cast<uint8_t>(hex_digit(digits[at]) * 17); };
  if (digits.size() == 6) return Rgb{pair(0), pair(2), pair(4)};
  if (digits.size() == 3) return Rgb{single(0), single(1), single(2)};
  return std::nullopt;
}

std::optional<Rgb> accent_rgb(std::string_view accent) {
  std::string_view word = base::texto::recortar(accent);
  if (word == "default" || word == "gradient") return std::nullopt;
  for (const NamedAccent& named : kNamedAccents) {
    if (word == named.name) return parse_hex_rgb(named.colour);
  }
  return parse_hex_rgb(word);
}

std::optional<std::string> accent_hex(std::string_view accent) {
  auto colour = accent_rgb(accent);
  if (!colour) return std::nullopt;
  return fmt::format("#{:02X}{:02X}{:02X}", colour->red, colour->green, colour->blue);
}

std::expected<void, std::string> validate_accent(std::string_view accent) {
  std::string_view word = base::texto::recortar(accent);
  for (std::string_view accepted : kAccentWords) {
    if (word == accepted) return {};
  }
  if (parse_hex_rgb(word)) return {};
  return std::unexpected(fmt::format("accent inválido: {} (usar {} o un hex #RRGGBB)", word,
                                     fmt::join(kAccentWords, "|")));
}

bool accent_is_gradient(std::string_view accent) {
  return base::texto::recortar(accent) == "gradient";
}

bool sigue_al_gradiente(const OskelConfig& record) {
  return accent_is_gradient(record.accent) && !record.palette.contains("accent");
}

bool is_palette_slot(std::string_view name) {
  std::string_view word = base::texto::recortar(name);
  for (std::string_view slot : kPaletteSlots) {
    if (word == slot) return true;
  }
  return false;
}

std::optional<std::string_view> canonical_theme_name(std::string_view variant) {
  struct Theme {
    std::string_view variant;
    std::string_view name;
  };
  static constexpr Theme kThemes[] = {
      {"dark", "Dark"},
      {"velk", "Velk"},
      {"light", "Light"},
      {"aurora", "Aurora"},
      {"sunset", "Sunset"},
      {"velune", "Velune"},
      {"velune-light", "Velune Light"},
  };
  const std::string lowered = base::texto::minusculas_ascii(variant);
  for (const Theme& theme : kThemes) {
    if (lowered == theme.variant) return theme.name;
  }
  return std::nullopt;
}

float giro_continuo(double t) {
  constexpr double kTau = 6.283185307179586;
  constexpr double kA1 = 17.865819812991607;
  constexpr double kA2 = 10.918000996828203;
  constexpr double kA3 = 6.9478188161634025;
  auto frac = [](double x) { return x - std::trunc(x); };
  double angle = kA1 * std::sin(kTau * frac(t / 1091.0)) +
                 kA2 * std::sin(kTau * frac(t / 1699.0) + 2.0) +
                 kA3 * std::sin(kTau * frac(t / 2609.0) + 4.0);
  return static_cast<float>(angle);
}

float giro_del_gradiente(double t) { return std::round(giro_continuo(t) * 2.0f) / 2.0f; }

float giro_del_gradiente_con(const OskelConfig& record) {
  return giro_del_gradiente(reloj::tiempo_del_gradiente(record));
}

float giro_del_gradiente_ahora() { return giro_del_gradiente_con(OskelConfig::load()); }

float giro_continuo_con(const OskelConfig& record) {
  return giro_continuo(reloj::tiempo_del_gradiente(record));
}

uint64_t paso_de_deriva(uint64_t seconds, uint32_t hours) {
  uint64_t period = static_cast<uint64_t>(std::max<uint32_t>(hours, 1)) * 3600;
  return (seconds % period) * 720 / period;
}

std::optional<uint32_t> paso_de_deriva_ahora(const OskelConfig& record) {
  if (!record.theme_drift) return std::nullopt;
  if (!en_corriente()) return std::nullopt;
  if (sigue_al_gradiente(record)) {
    float doubled = giro_del_gradiente(reloj::tiempo_del_gradiente(record)) * 2.0f;
    int32_t steps = 0;
    if (std::isnan(doubled)) {
      steps = 0;
    } else if (doubled >= 2147483648.0f) {
      steps = std::numeric_limits<int32_t>::max();
    } else if (doubled < -2147483648.0f) {
      steps = std::numeric_limits<int32_t>::min();
    } else {
      steps = static_cast<int32_t>(doubled);
    }
    return static_cast<uint32_t>(steps) + 100000u;
  }
  auto since_epoch = entorno()->reloj_del_sistema().time_since_epoch();
  if (since_epoch.count() < 0) return std::nullopt;
  auto seconds =
      static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
  return static_cast<uint32_t>(paso_de_deriva(seconds, record.theme_drift_hours));
}

bool deriva_paso_nuevo(const OskelConfig& record) {
  auto step = paso_de_deriva_ahora(record);
  if (!step) return false;
  uint32_t previous = ultimo.exchange(*step);
  return previous != *step && previous != kNoStepSeen;
}

bool en_corriente_en(const std::filesystem::path& power_supply) {
  std::error_code error;
  std::filesystem::directory_iterator entries(power_supply, error);
  if (error) return true;
  bool battery = false;
  bool mains_online = false;
  for (auto entry = entries; entry != std::filesystem::directory_iterator();
       entry.increment(error)) {
    if (error) break;
    std::string type = read_trimmed(entry->path() / "type");
    if (type == "Mains") {
      if (read_trimmed(entry->path() / "online") == "1") mains_online = true;
    } else if (type == "Battery") {
      battery = true;
    }
  }
  return !battery || mains_online;
}

bool en_corriente_ahora() { return en_corriente_en(entorno()->power_supply); }

bool en_corriente() {
  auto environment = entorno();
  PowerCache& cache = power_cache();
  {
    std::lock_guard guard(cache.mutex);
    if (cache.entry &&
        environment->reloj_monotono() - cache.entry->first < std::chrono::seconds(10)) {
      return cache.entry->second;
    }
  }
  bool answer = en_corriente_en(environment->power_supply);
  std::lock_guard guard(cache.mutex);
  cache.entry.emplace(environment->reloj_monotono(), answer);
  return answer;
}

namespace detail {

void vaciar_cache_de_corriente() {
  PowerCache& cache = power_cache();
  std::lock_guard guard(cache.mutex);
  cache.entry.reset();
}

void vaciar_ultimo_paso() { ultimo.store(kNoStepSeen); }

}  // namespace detail
}  // namespace oskel_config
