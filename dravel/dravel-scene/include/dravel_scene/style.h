// How shapes are painted: the fill rules and the stroke style. Plain values, safe to share
// between threads.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

namespace dravel_scene {

// Codes are stored in the style words.
enum class Fill : std::uint8_t { NonZero = 0, EvenOdd = 1 };

// Codes are stored.
enum class Join : std::uint8_t { Bevel = 0, Miter = 1, Round = 2 };
enum class Cap : std::uint8_t { Butt = 0, Square = 1, Round = 2 };

// A stroke style. Dashes are cut on the CPU before encoding; the renderer sees solid
// pieces. A dash pattern whose entries are all 0, or any of them negative or not finite,
// draws solid.
struct Stroke {
  double width = 1.0;
  Join join = Join::Round;
  double miter_limit = 4.0;
  Cap start_cap = Cap::Round;
  Cap end_cap = Cap::Round;
  std::vector<double> dash_pattern;
  double dash_offset = 0.0;

  friend bool operator==(const Stroke&, const Stroke&) = default;
};

using GlyphStyle = std::variant<Fill, Stroke>;

}  // namespace dravel_scene
