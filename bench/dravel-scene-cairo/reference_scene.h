// The reference scene of the rasteriser's benchmarks, defined once: a 1040 × 680 frame of
// 300 antialiased rounded rectangles, each filled and stroked 1 pixel wide, under 40 lines
// of text at 14 and 20 pixels in two columns. Built once per process; read-only after.
#pragma once

#include <dravel_scene/scene.h>

#include <vector>

namespace reference_scene {

inline constexpr int kWidth = 1040;
inline constexpr int kHeight = 680;

struct Box {
  dravel_scene::RoundedRect shape;
  dravel_scene::Color fill;
  dravel_scene::Color stroke;
};

struct Content {
  std::vector<Box> boxes;
  // The 40 lines, drawn into a scene of their own at the frame's origin.
  dravel_scene::Scene text;
};

const Content& content();

// The whole frame at `scale` device pixels per logical pixel.
dravel_scene::Scene encode(double scale);

}  // namespace reference_scene
