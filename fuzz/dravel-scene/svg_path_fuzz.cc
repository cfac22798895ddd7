// Parses arbitrary bytes as SVG path data: every input gives a path or an error, never a
// crash or a hang. A parsed path prints as data that parses back to the same path, and it
// can be filled, stroked with dashes and used as a clip.
#include <dravel_scene/scene.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace dravel_scene;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto path = BezPath::from_svg(text);
  if (!path) {
    if (path.error().offset > size) std::abort();
    return 0;
  }
  auto again = BezPath::from_svg(path->to_svg());
  if (!again || *again != *path) std::abort();

  Scene scene;
  scene.push_layer(BlendMode{}, 1.0f, Affine::identity(), *path, Fill::EvenOdd);
  scene.fill(Fill::NonZero, Affine::scale(2), Color{1, 0, 0, 1}, {}, *path);
  Stroke stroke;
  stroke.dash_pattern = {3, 1.5};
  scene.stroke(stroke, Affine::identity(), Color{0, 0, 1, 1}, {}, *path);
  scene.pop_layer();
  if (scene.dump().empty()) std::abort();
  return 0;
}
