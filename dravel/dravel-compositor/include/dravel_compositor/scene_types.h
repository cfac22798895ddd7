// The vector scene's value types as the view layer names them: colours, transforms, brushes
// and the scene that painters draw into.
#pragma once

#include <dravel_scene/scene.h>

namespace dravel_compositor {

// Red, green, blue and alpha from 0 to 1, sRGB-encoded with straight alpha.
using Color = dravel_scene::Color;
// Six doubles (a, b, c, d, e, f) mapping (x, y) to (a·x + c·y + e, b·x + d·y + f).
using Affine = dravel_scene::Affine;
// A linear, radial or sweep gradient with its colour stops.
using Gradient = dravel_scene::Gradient;
// Shared pixels with their size, format and sampling.
using ImageBrush = dravel_scene::ImageBrush;
using Scene = dravel_scene::Scene;
using BlendMode = dravel_scene::BlendMode;

}  // namespace dravel_compositor
