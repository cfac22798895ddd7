// Small value records a view carries for painting: the entries of a node's filter list, how
// an extra mask combines with the masks before it, and where mask images are placed. Frame
// painting and the image masks interpret them; these records have no behaviour of their own.
//
// Thread-safety: plain values.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <variant>

#include "dravel_compositor/scene_types.h"

namespace dravel_compositor {

// One entry of a node's `filters` list. The variant index is the filter's code.
struct FilterBlur {
  float sigma = 0.0f;
  bool operator==(const FilterBlur&) const = default;
};
// A 4 × 5 colour matrix, row by row: for red, green, blue and alpha in turn, four factors
// and a constant.
struct FilterColorMatrix {
  std::array<float, 20> matrix{};
  bool operator==(const FilterColorMatrix&) const = default;
};
// A box shadow: the view's own `shadow`, and a drop-shadow filter painted the same way.
struct Shadow {
  Color colour{};
  double blur = 0.0;  // standard deviation
  double offset_x = 0.0;
  double offset_y = 0.0;
  double spread = 0.0;
  bool operator==(const Shadow&) const = default;
};
using FilterDropShadow = Shadow;
using FilterOp = std::variant<FilterBlur, FilterColorMatrix, FilterDropShadow>;

// How an extra mask combines with the masks drawn before it in the same mask layer.
enum class MaskCompose : uint8_t {
  Add = 0,        // straight into the mask layer (source-over)
  Subtract = 1,   // its own layer composited with source-out
  Intersect = 2,  // its own layer composited with source-in
  Exclude = 3,    // its own layer composited with xor
};

// A position or size component of a mask image.
struct MaskLength {
  enum class Kind : uint8_t { Zero = 0, Pixels = 1, Percent = 2 };
  Kind kind = Kind::Zero;
  float value = 0.0f;
  bool operator==(const MaskLength&) const = default;
};

// One axis of an explicit mask size: auto, pixels or percent.
struct MaskSizeComponent {
  enum class Kind : uint8_t { Auto, Pixels, Percent };
  Kind kind = Kind::Auto;
  float value = 0.0f;
  bool operator==(const MaskSizeComponent&) const = default;
};

// The size of one mask tile: a keyword (natural size, cover, contain) or explicit.
struct MaskSize {
  enum class Mode : uint8_t { Explicit = 0, Natural = 3, Cover = 4, Contain = 5 };
  Mode mode = Mode::Natural;
  MaskSizeComponent width{};
  MaskSizeComponent height{};
  bool operator==(const MaskSize&) const = default;
};

// Where the node's mask images are positioned, sized and repeated. Insets are top, right,
// bottom, left.
struct MaskPlacement {
  std::optional<std::array<float, 4>> area_inset;
  std::optional<std::array<float, 4>> origin_inset;
  MaskLength position_x{};
  MaskLength position_y{};
  MaskSize size{};
  bool repeat_x = false;
  bool repeat_y = false;
  bool alpha = false;  // true: by the images' alpha; false: by their luminance
  bool operator==(const MaskPlacement&) const = default;
};

}  // namespace dravel_compositor
