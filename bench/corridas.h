// How many runs a benchmark with a set number of them makes: that number, or one under
// CTest's smoke run (AYLLU_BANCO_HUMO in the environment), which checks that the benchmark
// runs, not how fast. Tens of program starts and of measured screens made one smoke run
// outlast CTest's quarter of an hour on a busy machine.
#pragma once

#include <cstdlib>

inline int corridas(int veces) { return std::getenv("AYLLU_BANCO_HUMO") != nullptr ? 1 : veces; }
