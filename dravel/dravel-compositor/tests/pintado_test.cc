// Node transforms, image masks with their placement, tiling and composition, and the
// gathering of backdrop blurs and filter passes.
#include "dravel_compositor/render/pintado.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pintura.h"

namespace dravel_compositor::render::pintado {
namespace AYLLU_ARCHIVO_PRUEBA {

using dravel_scene::Rect;
using testing::drawn;
using testing::image_of;
using testing::Tree;

// A fraction counts in units of the rectangle's size and joins the transform's own translation;
// the matrix is then applied about the origin, which is the centre when none is given. In the last
// case the origin is 4 right of the corner, (14, 20), and half of the width 40 adds 20 to the
// translation (1, 1). Scaling by 2 about (14, 20) subtracts (14, 20) from (21, 1), which leaves
// (7, −19).
TEST(ResolveNodeTransform, AboutItsOrigin) {
  const LayoutRect rect{10, 20, 40, 30};  // centre (30, 35)
  const struct {
    const char* name;
    std::optional<Affine> transform;
    std::optional<std::array<double, 2>> fraction;
    std::optional<TransformOrigin> origin;
    // Empty when there is nothing to apply, even if an origin is given. A fraction of {0.5, −1}
    // alone is 0.5 × 40 and −1 × 30, so (20, −30).
    std::optional<Affine> expected;
  } cases[] = {
      {"neither transform nor fraction", {}, {}, TransformOrigin{}, {}},
      {"a fraction alone translates by it",
       {},
       std::array{0.5, -1.0},
       {},
       Affine::translate(20, -30)},
      {"about the centre", Affine::scale(2), {}, {}, Affine{{2, 0, 0, 2, -30, -35}}},
      {"about the top-left corner",
       Affine::scale(2),
       {},
       TransformOrigin{{0, 0}, {0, 0}},
       Affine{{2, 0, 0, 2, -10, -20}}},
      {"fraction added to the transform's translation, about an offset origin",
       Affine{{2, 0, 0, 2, 1, 1}}, std::array{0.5, 0.0}, TransformOrigin{{4, 0}, {0, 0}},
       Affine{{2, 0, 0, 2, 7, -19}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(resolve_node_transform(c.transform, c.fraction, c.origin, rect), c.expected)
        << c.name;
}

// With repeat the position only sets the phase. The starts begin at the largest value not above 0
// that lies a whole number of tiles from the position, and go on while they are below the length.
// Position 20 with tile 30 gives −10, 20 and so on up to 170, since 200 is no longer below 200. At
// −70 with tile 50 the first tile ends at −20, before the area, so −20 comes first.
TEST(MaskTiles, StartAtOrLeftOfZero) {
  const double nan = std::nan("");
  const struct {
    const char* name;
    double position, tile, length;
    bool repeat;
    // Without repeat the position comes back unchanged as the one start. For 1e9 with tile 30 the
    // remainder is 10, so the first start is 10 − 30 = −20.
    std::vector<double> expected;
  } cases[] = {
      {"one tile without repeat", 20, 30, 200, false, {20}},
      {"20 by 30: from −10", 20, 30, 200, true, {-10, 20, 50, 80, 110, 140, 170}},
      {"a whole number of tiles: from 0", 60, 30, 100, true, {0, 30, 60, 90}},
      {"left of 0: the tiles that reach into the area",
       -70,
       50,
       200,
       true,
       {-20, 30, 80, 130, 180}},
      {"far to the right", 1e9, 30, 100, true, {-20, 10, 40, 70}},
      // A start where subtracting a tile changes nothing: stepping back would never end.
      {"so far that a tile is below its precision",
       3.0000000054977558e+38,
       30,
       60,
       true,
       {-28, 2, 32}},
      {"not a number: none", nan, 30, 100, true, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tile_starts(c.position, c.tile, c.length, c.repeat), c.expected) << c.name;
  // Tiles of 0.6 over 1e6 would take about 1.67 million starts, so here the cap decides the count
  // and not the length.
  EXPECT_EQ(tile_starts(0, 0.6, 1e6, true).size(), 4096u) << "at most 4096 per axis";
}

TEST(DrawMaskLayer, PlacementAndTiling) {
  // A 100 × 50 mask in a 200 × 200 area at (10, 20), under a transform.
  const ImageBrush mask = image_of(100, 50);
  // Given by its corners, so it is 200 × 200: filling it takes a scale of 2 across and 4 down.
  const Rect area{10, 20, 210, 220};
  const Affine t = Affine::translate(3, 4);
  // The scale acts first, on the image's own pixels; x and y then count from the area's corner,
  // and the caller's transform comes last.
  const auto at = [&](double x, double y, double sx, double sy) {
    return t * Affine::translate(10 + x, 20 + y) * Affine::scale(sx, sy);
  };
  const auto length = [](MaskLength::Kind kind, float value) { return MaskLength{kind, value}; };
  // An empty component means auto: it takes the scale of the other one, or 1 when both are auto. A
  // width of 30 on the 100 wide mask gives 0.3 on both axes.
  const auto size = [](MaskSizeComponent w, MaskSizeComponent h) {
    return MaskSize{MaskSize::Mode::Explicit, w, h};
  };
  using K = MaskSizeComponent::Kind;
  using L = MaskLength::Kind;
  const struct {
    const char* name;
    std::optional<MaskPlacement> placement;
    // Listed in drawing order. A percent position shares out the room left over. Contain scales by
    // min(2, 4) = 2 to 200 × 100, which leaves 100 down, half of it 50. Cover scales by 4 to 400 ×
    // 200, which leaves −200 across, half of it −100.
    std::vector<Affine> tiles;
  } cases[] = {
      {"no placement: stretched over the area", {}, {at(0, 0, 2, 4)}},
      {"natural size at the corner", MaskPlacement{}, {at(0, 0, 1, 1)}},
      {"contain, 50 percent down: 200 × 100 at y 50",
       MaskPlacement{.position_y = length(L::Percent, 50), .size = {MaskSize::Mode::Contain}},
       {at(0, 50, 2, 2)}},
      {"cover, centred across",
       MaskPlacement{.position_x = length(L::Percent, 50), .size = {MaskSize::Mode::Cover}},
       {at(-100, 0, 4, 4)}},
      {"a width in pixels, the height keeping the aspect, repeated across from 20",
       MaskPlacement{.position_x = length(L::Pixels, 20),
                     .size = size({K::Pixels, 30}, {}),
                     .repeat_x = true},
       {at(-10, 0, .3, .3), at(20, 0, .3, .3), at(50, 0, .3, .3), at(80, 0, .3, .3),
        at(110, 0, .3, .3), at(140, 0, .3, .3), at(170, 0, .3, .3)}},
      {"a height in percent, the width keeping the aspect, repeated down, columns first",
       MaskPlacement{.size = size({}, {K::Percent, 50}), .repeat_x = true, .repeat_y = true},
       {at(0, 0, 2, 2), at(0, 100, 2, 2)}},
      {"both explicit",
       MaskPlacement{.size = size({K::Percent, 50}, {K::Pixels, 10})},
       {at(0, 0, 1, 0.2)}},
      {"both auto: natural size", MaskPlacement{.size = size({}, {})}, {at(0, 0, 1, 1)}},
      {"tiles of half a pixel draw nothing",
       MaskPlacement{.size = size({K::Pixels, 0.5f}, {})},
       {}},
  };
  for (const auto& c : cases) {
    Scene scene;
    draw_mask_layer(scene, mask, area, t, c.placement);
    // Images alone are expected, with no clip and no layer. A tile that overhangs the area, such
    // as the one starting at −10, is issued whole, and cutting it is left to the layer the caller
    // has open.
    EXPECT_EQ(scene.dump(), drawn([&](Scene& s) {
                for (const Affine& tile : c.tiles) s.draw_image(mask, tile);
              }))
        << c.name;
  }
}

TEST(PaintMaskClose, MaskLayerAndComposition) {
  const ImageBrush mask = image_of(2, 2);
  // The sizes differ so that each mask gets its own scale when stretched over the 100 × 100 box:
  // 50 for the first, then about 33.3, 25, 20 and 16.7. A mask drawn in another's place therefore
  // changes the dump.
  const ImageBrush add = image_of(3, 3), subtract = image_of(4, 4), intersect = image_of(5, 5),
                   exclude = image_of(6, 6);
  const std::vector<std::pair<ImageBrush, MaskCompose>> extra{{add, MaskCompose::Add},
                                                              {subtract, MaskCompose::Subtract},
                                                              {intersect, MaskCompose::Intersect},
                                                              {exclude, MaskCompose::Exclude}};
  const Rect box{0, 0, 100, 100};
  const Affine t = Affine::translate(5, 5);
  using dravel_scene::Compose;
  using dravel_scene::Mix;
  const auto stretched = [&](const ImageBrush& image, const Rect& area) {
    return t * Affine::translate(area.x0, area.y0) *
           Affine::scale(area.width() / image.image.width, area.height() / image.image.height);
  };

  {
    SCOPED_TRACE("without a placement: by luminance, every mask stretched over the box");
    Scene scene;
    paint_mask_close(scene, mask, extra, box, t, std::nullopt);
    EXPECT_EQ(scene.dump(), drawn([&](Scene& s) {
                s.push_layer(dravel_scene::LuminanceMask{}, 1, t, box);
                s.draw_image(mask, stretched(mask, box));
                // Add needs no layer of its own, because drawing over the earlier mask already
                // joins the two.
                s.draw_image(add, stretched(add, box));
                // The extra mask is the source and the masks gathered so far are the destination.
                // Subtract thus keeps this mask where the earlier ones are absent, intersect where
                // they are present, and exclude where just one of the two is.
                for (auto [image, op] :
                     {std::pair{subtract, Compose::SrcOut}, std::pair{intersect, Compose::SrcIn},
                      std::pair{exclude, Compose::Xor}}) {
                  s.push_layer(BlendMode{Mix::Normal, op}, 1, t, box);
                  s.draw_image(image, stretched(image, box));
                  s.pop_layer();
                }
                s.pop_layer();
              }));
  }
  {
    SCOPED_TRACE("by alpha, within the area inset, placed in the origin inset");
    // Insets run top, right, bottom, left. The origin inset {0, 0, 50, 20} turns the box into (20,
    // 0)–(100, 50), whose corner places the image, while the area inset bounds the layers.
    MaskPlacement placement{.area_inset = std::array<float, 4>{10, 10, 10, 10},
                            .origin_inset = std::array<float, 4>{0, 0, 50, 20},
                            .alpha = true};
    const Rect mask_area{10, 10, 90, 90};
    const Rect drawing_area{20, 0, 100, 50};
    Scene scene;
    paint_mask_close(scene, mask, std::span(extra).subspan(1, 1), box, t, placement);
    EXPECT_EQ(scene.dump(), drawn([&](Scene& s) {
                // DestIn keeps what is already painted in proportion to the alpha of this layer,
                // so the colour of the mask plays no part.
                s.push_layer(BlendMode{Mix::Normal, Compose::DestIn}, 1, t, mask_area);
                // No scale, because a placement without a size draws at natural size. The 2 × 2
                // image at (20, 0) lies above the area's top at 10 and is issued all the same.
                s.draw_image(mask, t * Affine::translate(drawing_area.x0, drawing_area.y0));
                s.push_layer(BlendMode{Mix::Normal, Compose::SrcOut}, 1, t, mask_area);
                s.draw_image(subtract, t * Affine::translate(drawing_area.x0, drawing_area.y0));
                s.pop_layer();
                s.pop_layer();
              }));
  }
  {
    SCOPED_TRACE("insets larger than the box leave it empty, not inside out");
    // Left 80 and right 80 on a width of 100 would put the right edge at 20; it is held at the
    // left edge, 80. Without an origin inset the mask is still placed at the corner of the box.
    MaskPlacement placement{.area_inset = std::array<float, 4>{0, 80, 0, 80}};
    Scene scene;
    paint_mask_close(scene, mask, {}, box, t, placement);
    EXPECT_EQ(scene.dump(), drawn([&](Scene& s) {
                s.push_layer(dravel_scene::LuminanceMask{}, 1, t, Rect{80, 0, 80, 100});
                s.draw_image(mask, t);
                s.pop_layer();
              }));
  }
}

// The mask is closed when the walk leaves the node's subtree, with the transform and box
// of the node, over what the subtree painted.
TEST(PaintMaskClose, ClosesOverTheSubtree) {
  Tree tree;
  // A subtree end is one past the last descendant: 2 takes in this node and index 1, while index 2
  // is a sibling, painted after the mask has closed.
  MountedNode& masked = tree.add(2, LayoutRect{0, 0, 20, 10});
  masked.mask_image = image_of(2, 1);
  masked.transform = Affine::translate(1, 1);
  tree.add(2, LayoutRect{0, 0, 5, 5}).fill = Color{1, 0, 0, 1};
  tree.add(3, LayoutRect{0, 0, 5, 5}).fill = Color{0, 0, 1, 1};
  const Affine t = Affine::translate(1, 1);
  EXPECT_EQ(testing::painted(tree), drawn([&](Scene& s) {
              // The group opens ahead of the subtree so that the mask at its end acts on what the
              // subtree painted and not on earlier drawing.
              s.push_layer(BlendMode{}, 1, t, Rect{0, 0, 20, 10});
              s.fill(dravel_scene::Fill::NonZero, t, Color{1, 0, 0, 1}, std::nullopt,
                     dravel_scene::RoundedRect::from_rect(Rect{0, 0, 5, 5}, 0.0));
              s.push_layer(dravel_scene::LuminanceMask{}, 1, t, Rect{0, 0, 20, 10});
              s.draw_image(image_of(2, 1), t * Affine::scale(10, 10));
              s.pop_layer();
              s.pop_layer();
              s.fill(dravel_scene::Fill::NonZero, Affine::identity(), Color{0, 0, 1, 1},
                     std::nullopt, dravel_scene::RoundedRect::from_rect(Rect{0, 0, 5, 5}, 0.0));
            }));
}

// The two gatherings walk the tree each on its own: a node's backdrop blur hides the
// backdrop blurs of its subtree, and its filters hide the filters of its subtree, but
// neither hides the other kind.
TEST(GatherFilters, TwoIndependentWalks) {
  const LayoutRect a{0, 0, 10, 10}, c{20, 0, 10, 10}, d{20, 0, 5, 5}, e{40, 0, 10, 10};
  const FilterColorMatrix matrix{{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}};
  Tree tree;
  tree.add(7, std::nullopt);  // passed over; its children are visited
  MountedNode& n1 = tree.add(3, a);
  // The passes keep the order of this list and share the node's rectangle; the drop shadow between
  // them yields no pass.
  n1.filters = {FilterBlur{3}, FilterDropShadow{}, matrix};
  n1.backdrop_blur = 4;
  MountedNode& n2 = tree.add(3, LayoutRect{1, 1, 2, 2});  // under n1: neither gathered
  n2.filters = {FilterBlur{1}};
  n2.backdrop_blur = 2;
  tree.add(5, c).backdrop_blur = 5;
  tree.add(5, d).filters = {matrix};  // under a backdrop blur, gathered all the same
  // Without a rectangle its own blur and filter are not gathered, and they hide nothing either: n6
  // beneath it still gives both of its own.
  MountedNode& n5 = tree.add(7, std::nullopt);
  n5.filters = {FilterBlur{7}};
  n5.backdrop_blur = 1;
  MountedNode& n6 = tree.add(7, e);
  n6.filters = {FilterBlur{8}};
  n6.backdrop_blur = 6;

  EXPECT_EQ(gather_backdrop_blurs(tree.mounted.nodes, tree.layout),
            (std::vector<BackdropBlur>{{a, 4}, {c, 5}, {e, 6}}));
  EXPECT_EQ(
      gather_filter_passes(tree.mounted.nodes, tree.layout),
      (std::vector<FilterPass>{{FilterBlur{3}, a}, {matrix, a}, {matrix, d}, {FilterBlur{8}, e}}));
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_compositor::render::pintado
