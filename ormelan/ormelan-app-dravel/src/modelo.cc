/*
 * Turns model values into the Spanish text shown for them, and answers what the chosen member has
 * done. Counts go through contado, which picks singular or plural for item states and durations
 * alike. Times are whole seconds since 1970, as ahora gives them, and fecha writes them in UTC
 * without the system's time zone data.
 */
#include <fmt/format.h>
#include <ormelan_app/modelo.h>

#include <algorithm>
#include <chrono>

namespace ormelan_app::modelo {

std::string_view titulo(Vista vista) {
  switch (vista) {
    case Vista::Ayllu:
      return "El ayllu";
    case Vista::Convocatoria:
      return "La convocatoria";
    case Vista::Asamblea:
      return "La asamblea";
    case Vista::Acta:
      return "El acta";
    case Vista::Libro:
      return "El libro";
  }
  return "";
}

std::string FilaPunto::estado_dicho() const {
  if (!se_vota) return "informa, no se vota";
  if (!tiene_propuesta) return "sin propuesta todavía";
  // Widened so that the three counts cannot wrap round to zero together.
  const uint64_t contados = uint64_t{a_favor} + en_contra + abstenciones;
  // A secret item shows its envelopes only until one vote counts: with none counted and sin_contar
  // 2 it reads "2 sobres cerrados", afterwards the tally.
  if (secreta && contados == 0) return contado(sin_contar, "sobre cerrado", "sobres cerrados");
  return fmt::format("{} a favor · {} en contra · {}", a_favor, en_contra,
                     contado(abstenciones, "abstención", "abstenciones"));
}

Modelo Modelo::vacio(std::string aviso) {
  Modelo modelo;
  modelo.aviso = std::move(aviso);
  modelo.vista = Vista::Asamblea;
  return modelo;
}

namespace {

// The member pointer picks which flag to test on the chosen member's row; with nobody chosen, or
// no row under that alias, the answer is false.
bool yo_con(const Modelo& modelo, bool FilaMiembro::*campo) {
  if (!modelo.yo) return false;
  return std::any_of(modelo.miembros.begin(), modelo.miembros.end(), [&](const FilaMiembro& fila) {
    return fila.alias == *modelo.yo && fila.*campo;
  });
}

}  // namespace

bool Modelo::yo_presente() const { return yo_con(*this, &FilaMiembro::presente); }
bool Modelo::yo_firme_acta() const { return yo_con(*this, &FilaMiembro::firmo); }

uint64_t ahora() {
  const auto desde_1970 = std::chrono::system_clock::now().time_since_epoch();
  const auto segundos = std::chrono::duration_cast<std::chrono::seconds>(desde_1970).count();
  // A clock set before 1970 gives 0, where the bare cast would wrap to a huge count.
  return segundos < 0 ? 0 : static_cast<uint64_t>(segundos);
}

std::string fecha(uint64_t segundos) {
  // Days since 1970-01-01 to a proleptic Gregorian date, counted in 400-year eras that
  // begin on 1 March, so that the leap day ends its year. Every u64 count of seconds fits.
  const int64_t dias = static_cast<int64_t>(segundos / 86400) + 719468;
  const int64_t era = dias / 146097;
  const int64_t dia_de_era = dias - era * 146097;
  // Takes out the leap days before dividing by 365; the last term keeps the era's final day,
  // 146096, in year 399 instead of 400.
  const int64_t anio_de_era =
      (dia_de_era - dia_de_era / 1460 + dia_de_era / 36524 - dia_de_era / 146096) / 365;
  const int64_t dia_del_anio =
      dia_de_era - (365 * anio_de_era + anio_de_era / 4 - anio_de_era / 100);
  // Five months from March make 153 days. For second 0, day 306 of the year gives month 10, hence
  // January, day 1.
  const int64_t mes_desde_marzo = (5 * dia_del_anio + 2) / 153;
  const int64_t dia = dia_del_anio - (153 * mes_desde_marzo + 2) / 5 + 1;
  const int64_t mes = mes_desde_marzo < 10 ? mes_desde_marzo + 3 : mes_desde_marzo - 9;
  // January and February close a year begun in March, so they take the next number: 1969 becomes
  // 1970.
  const int64_t anio = anio_de_era + era * 400 + (mes <= 2 ? 1 : 0);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02} UTC", anio, mes, dia, segundos % 86400 / 3600,
                     segundos % 3600 / 60);
}

// Rounds down at each unit: 3599 gives "59 min", 90000 gives "1 día 1 h".
std::string duracion(uint64_t segundos) {
  if (segundos < 3600) return fmt::format("{} min", segundos / 60);
  if (segundos < 86400) return fmt::format("{} h", segundos / 3600);
  return fmt::format("{} {} h", contado(segundos / 86400, "día", "días"), segundos % 86400 / 3600);
}

std::string contado(uint64_t n, std::string_view uno, std::string_view varios) {
  return fmt::format("{} {}", n, n == 1 ? uno : varios);
}

}  // namespace ormelan_app::modelo
