// Small mounted trees with hand-placed rectangles, painted into scene dumps, for the painting
// tests: no layout engine in between, so every coordinate in a test is the one it wrote.
#pragma once

#include <dravel_text/draw.h>

#include <functional>
#include <optional>
#include <string>

#include "dravel_compositor/render/rango.h"

namespace dravel_compositor::testing {

using LayoutRect = dravel_layout::Rect;

struct Tree {
  Mounted mounted;
  dravel_layout::ComputedLayout layout;

  // Appends a node whose subtree ends at `subtree_end`, placed at `rect` when given.
  MountedNode& add(size_t subtree_end, std::optional<LayoutRect> rect) {
    const auto index = static_cast<uint32_t>(mounted.nodes.size());
    MountedNode& node = mounted.nodes.emplace_back();
    node.layout_node = LayoutNodeId{index};
    node.subtree_end = subtree_end;
    if (rect) layout.insert(node.layout_node, *rect);
    return node;
  }
  MountedNode& operator[](size_t i) { return mounted.nodes[i]; }
  size_t size() const { return mounted.nodes.size(); }
};

inline dravel_text::Typesetter& typesetter() {
  static dravel_text::Typesetter shared(dravel_shape::SystemFonts::Skip);
  return shared;
}

// A probe that is off, so that the machine's switches play no part.
inline render::medicion::SondaCapas& probe_off() {
  static render::medicion::SondaCapas probe(false, {});
  return probe;
}

struct PaintArgs {
  std::optional<size_t> hover;
  std::optional<size_t> drop_target;
  std::optional<size_t> start;
  std::optional<size_t> end;
  Affine transform;
};

inline std::string painted(const Tree& tree, PaintArgs args = {}) {
  Scene scene;
  Affine transform = args.transform;
  render::rango::paint_range(scene, tree.mounted, tree.layout, typesetter(), args.hover,
                             args.drop_target, args.start.value_or(0),
                             args.end.value_or(tree.size()), transform, probe_off());
  return scene.dump();
}

// The dump of the scene `draw` issues straight to the renderer.
inline std::string drawn(const std::function<void(Scene&)>& draw) {
  Scene scene;
  draw(scene);
  return scene.dump();
}

inline ImageBrush image_of(uint32_t width, uint32_t height) {
  return ImageBrush(dravel_scene::ImageData{
      dravel_scene::Blob(std::vector<uint8_t>(size_t{width} * height * 4, 255)),
      dravel_scene::ImageFormat::Rgba8, dravel_scene::ImageAlphaType::Alpha, width, height});
}

}  // namespace dravel_compositor::testing
