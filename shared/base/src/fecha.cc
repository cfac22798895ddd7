// Both directions count in 400-year eras that begin on 1 March, so that the leap day ends its
// year and every era has the same 146097 days.
#include "base/fecha.h"

namespace base::fecha {

int64_t dias_desde_civil(int64_t anio, unsigned mes, unsigned dia) {
  anio -= mes <= 2;
  const int64_t era = (anio >= 0 ? anio : anio - 399) / 400;
  const int64_t anio_de_era = anio - era * 400;
  const int64_t dia_del_anio = (153 * (mes > 2 ? mes - 3 : mes + 9) + 2) / 5 + dia - 1;
  const int64_t dia_de_era = anio_de_era * 365 + anio_de_era / 4 - anio_de_era / 100 + dia_del_anio;
  return era * 146097 + dia_de_era - 719468;
}

Civil civil_desde_dias(int64_t dias) {
  dias += 719468;
  const int64_t era = (dias >= 0 ? dias : dias - 146096) / 146097;
  const int64_t dia_de_era = dias - era * 146097;
  const int64_t anio_de_era =
      (dia_de_era - dia_de_era / 1460 + dia_de_era / 36524 - dia_de_era / 146096) / 365;
  const int64_t dia_del_anio =
      dia_de_era - (365 * anio_de_era + anio_de_era / 4 - anio_de_era / 100);
  const int64_t mes_desde_marzo = (5 * dia_del_anio + 2) / 153;
  const auto dia = static_cast<unsigned>(dia_del_anio - (153 * mes_desde_marzo + 2) / 5 + 1);
  const auto mes =
      static_cast<unsigned>(mes_desde_marzo < 10 ? mes_desde_marzo + 3 : mes_desde_marzo - 9);
  return {anio_de_era + era * 400 + (mes <= 2 ? 1 : 0), mes, dia};
}

}  // namespace base::fecha
