// Wheel input: the two process-wide wheel-direction flags, and the wheel types offered to
// applications.
//
// The flags are written by the settings watcher's thread and read on the UI thread on every
// wheel event; nothing else is published with them, so relaxed atomic loads and stores
// suffice.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace dravel_entrada {

// Natural (reversed) direction for mouse wheels and for touchpads; false at start.
extern std::atomic<bool> RUEDA_RATON;
extern std::atomic<bool> RUEDA_TOUCHPAD;

// (mouse natural, touchpad natural).
std::pair<bool, bool> politica_rueda();
void fijar_politica_rueda(bool raton_natural, bool touchpad_natural);

// A wheel direction: as the device reports it, or reversed.
enum class SentidoRueda : uint8_t { Clasico = 0, Natural = 1 };

// The direction named by an identifier, matched exactly (case as written, no trimming):
// "natural", "reverso", "invertido", "invertida" are natural; "clasico", "clásico",
// "directo", "no-reverso", "no_reverso" classic; anything else none.
std::optional<SentidoRueda> desde_id(std::string_view id);

struct PoliticaRueda {
  SentidoRueda raton = SentidoRueda::Clasico;
  SentidoRueda touchpad = SentidoRueda::Clasico;
  bool operator==(const PoliticaRueda&) const = default;
};

enum class FuenteRueda : uint8_t { Raton = 0, Touchpad = 1 };

// Wheel travel in lines, with where it came from.
struct WheelDelta {
  float dx = 0.0f;
  float dy = 0.0f;
  FuenteRueda fuente = FuenteRueda::Raton;
  bool operator==(const WheelDelta&) const = default;
};

}  // namespace dravel_entrada
