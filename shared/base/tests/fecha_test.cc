#include "base/fecha.h"

#include <gtest/gtest.h>

namespace base::fecha {
namespace AYLLU_ARCHIVO_PRUEBA {

// Day counts from Python's datetime.date: (date - date(1970, 1, 1)).days.
TEST(Fecha, DaysAndDatesBothWays) {
  const struct {
    Civil civil;
    int64_t dias;
  } casos[] = {
      {{1970, 1, 1}, 0},      {{1969, 12, 31}, -1},   {{2000, 2, 29}, 11016},
      {{2000, 3, 1}, 11017},  {{1900, 3, 1}, -25508}, {{2026, 12, 15}, 20802},
      {{2100, 2, 28}, 47540}, {{1, 1, 1}, -719162},   {{9999, 12, 31}, 2932896},
      {{2024, 2, 29}, 19782},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(dias_desde_civil(c.civil.anio, c.civil.mes, c.civil.dia), c.dias) << c.dias;
    EXPECT_EQ(civil_desde_dias(c.dias), c.civil) << c.dias;
  }
  // A day past the month's end is the next month's first: how a caller tells 31 April.
  EXPECT_EQ(civil_desde_dias(dias_desde_civil(2026, 4, 31)), (Civil{2026, 5, 1}));
  EXPECT_EQ(civil_desde_dias(dias_desde_civil(2100, 2, 29)), (Civil{2100, 3, 1}));
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace base::fecha
