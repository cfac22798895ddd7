#include "dravel_scene/scene.h"

namespace dravel_scene {
Transform Transform::from_affine(const Affine& a) {
  Transform t;
  for (int i = 0; i < 6; ++i) t.m[i] = static_cast<float>(a.m[i]);
  return t;
}
void Scene::reset() { *this = Scene{}; }
void Scene::push_layer(LayerMode, float, const Affine&, ShapeRef, Fill) {}
void Scene::pop_layer() {}
void Scene::fill(Fill, const Affine&, const Brush&, const std::optional<Affine>&, ShapeRef) {}
void Scene::stroke(const Stroke&, const Affine&, const Brush&, const std::optional<Affine>&,
                   ShapeRef) {}
void Scene::draw_blurred_rounded_rect(const Affine&, const Rect&, Color, double, double) {}
void Scene::draw_image(const ImageBrush&, const Affine&) {}
void Scene::draw_glyphs(const GlyphRunDesc&, std::span<const Glyph>) {}
void Scene::append(const Scene&, const std::optional<Affine>&) {}
std::string Scene::dump() const { return {}; }
}  // namespace dravel_scene
