// Dates of the proleptic Gregorian calendar as days since 1970-01-01, and back.
#pragma once

#include <cstdint>

namespace base::fecha {

struct Civil {
  int64_t anio;
  unsigned mes;  // 1 to 12
  unsigned dia;  // 1 to 31
  bool operator==(const Civil&) const = default;
};

// Days since 1970-01-01 of the date; a day past its month's end counts on into the next.
int64_t dias_desde_civil(int64_t anio, unsigned mes, unsigned dia);
// The date `dias` days after 1970-01-01 (before it, when negative).
Civil civil_desde_dias(int64_t dias);

}  // namespace base::fecha
