// Measuring mounted leaves for layout: texts through the typesetter, and leaves without
// text by their intrinsic size, keeping its aspect ratio.
//
// Thread-safety: none; the typesetter is used by one thread at a time.
#pragma once

#include <optional>
#include <utility>

#include "dravel_compositor/mounted.h"

namespace dravel_compositor::render::medicion {

using AvailableSpace = dravel_layout::AvailableSpace;

// The text laid out at the width the layout offers: a known width (plus one pixel, so that a
// text that exactly fits its measured width does not wrap when laid out again at it), else a
// definite available width, nothing at all for min-content and no limit for max-content or
// `no_wrap`. Returns (width, height), unrounded.
std::pair<float, float> measure_text_node(dravel_text::Typesetter& typesetter,
                                          const TextMeasure& text, std::optional<float> known_width,
                                          AvailableSpace available_width);

// The size of a leaf with an intrinsic size, under the layout's known dimensions and
// available space.
dravel_flex::Size<float> measure_intrinsic(IntrinsicSize size,
                                           dravel_flex::Size<std::optional<float>> known,
                                           dravel_flex::Size<AvailableSpace> available);

// The measure function of the frame's main layout: texts, then intrinsic sizes, else
// nothing. With `Intrinsic::Skip`, the one of every other pass: texts only.
enum class Intrinsic : bool { Skip, Use };
class MeasureNodes {
 public:
  MeasureNodes(dravel_text::Typesetter& typesetter, const Mounted& mounted,
               Intrinsic intrinsic = Intrinsic::Use)
      : typesetter_(typesetter), mounted_(mounted), intrinsic_(intrinsic) {}

  dravel_flex::Size<float> operator()(dravel_flex::Size<std::optional<float>> known,
                                      dravel_flex::Size<AvailableSpace> available,
                                      LayoutNodeId node) const;

 private:
  dravel_text::Typesetter& typesetter_;
  const Mounted& mounted_;
  Intrinsic intrinsic_;
};

}  // namespace dravel_compositor::render::medicion
