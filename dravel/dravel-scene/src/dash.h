// Cutting a stroke's path into dashes before it is encoded.
#pragma once

#include <span>
#include <vector>

#include "dravel_scene/geometry.h"

namespace dravel_scene {

// A pattern applies when it is not empty, every entry is finite and not negative, and the
// entries add up to more than 0.
bool dash_pattern_applies(std::span<const double> pattern);

// The dashes of `elements` as line pieces: curves are flattened, every subpath restarts the
// pattern at `offset`. The output is bounded; a path with more dashes than that keeps its
// first ones.
std::vector<PathEl> dash(std::span<const PathEl> elements, std::span<const double> pattern,
                         double offset);

}  // namespace dravel_scene
