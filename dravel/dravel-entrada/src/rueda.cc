/*
 * Holds the two wheel-direction flags, reads and writes them as a pair, and maps a setting's text
 * to a direction without touching the flags.
 */
#include "dravel_entrada/rueda.h"

#include <array>

namespace dravel_entrada {

std::atomic<bool> RUEDA_RATON{false};
std::atomic<bool> RUEDA_TOUCHPAD{false};

// The two loads are separate, so a write on another thread can land between them and the pair can
// hold one old flag and one new.
std::pair<bool, bool> politica_rueda() {
  return {RUEDA_RATON.load(std::memory_order_relaxed),
          RUEDA_TOUCHPAD.load(std::memory_order_relaxed)};
}

void fijar_politica_rueda(bool raton_natural, bool touchpad_natural) {
  RUEDA_RATON.store(raton_natural, std::memory_order_relaxed);
  RUEDA_TOUCHPAD.store(touchpad_natural, std::memory_order_relaxed);
}

std::optional<SentidoRueda> desde_id(std::string_view id) {
  static constexpr std::array<std::string_view, 4> kNatural{"natural", "reverso", "invertido",
                                                            "invertida"};
  static constexpr std::array<std::string_view, 5> kClasico{"clasico", "clásico", "directo",
                                                            "no-reverso", "no_reverso"};
  for (std::string_view name : kNatural)
    if (id == name) return SentidoRueda::Natural;
  for (std::string_view name : kClasico)
    if (id == name) return SentidoRueda::Clasico;
  // An unknown name gives no direction, which leaves the choice of a fallback to the caller.
  return std::nullopt;
}

}  // namespace dravel_entrada
