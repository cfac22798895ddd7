// Frame painting of small trees, each against the same drawing issued straight to the
// scene by the test, with the geometry worked out by hand from the painting rules.
#include "dravel_compositor/render/rango.h"

#include <gtest/gtest.h>

#include <cmath>

#include "pintura.h"

namespace dravel_compositor::render::rango {
namespace AYLLU_ARCHIVO_PRUEBA {

using dravel_scene::Ellipse;
using dravel_scene::Fill;
using dravel_scene::Rect;
using dravel_scene::RoundedRect;
using testing::drawn;
using testing::image_of;
using testing::LayoutRect;
using testing::painted;
using testing::Tree;

constexpr Color kRed{1, 0, 0, 1};
constexpr Color kGreen{0, 1, 0, 1};
constexpr Color kBlue{0, 0, 1, 1};
constexpr Color kGrey{0.5f, 0.5f, 0.5f, 1};
constexpr Color kShade{0, 0, 0, 0.5f};
const Affine kId = Affine::identity();

// Takes corners, whereas LayoutRect takes a position and a size: LayoutRect{10, 20, 100, 40} is
// expected as rounded(10, 20, 110, 60, r).
RoundedRect rounded(double x0, double y0, double x1, double y1, double r) {
  return RoundedRect::from_rect(Rect{x0, y0, x1, y1}, r);
}
// The box of a node is expected as a rounded rectangle even at radius 0, so the tests fill through
// here and not with a plain Rect.
void fill(Scene& s, const Affine& t, Color c, const RoundedRect& r) {
  s.fill(Fill::NonZero, t, c, std::nullopt, r);
}
// A clip is a layer with the default blend and full opacity, so it needs a pop_layer of its own
// and uses up a place in the layer budget.
void clip(Scene& s, const Affine& t, dravel_scene::ShapeRef shape, Fill rule = Fill::NonZero) {
  s.push_layer(BlendMode{}, 1.0f, t, shape, rule);
}
// The layer goes in under the identity, so this serves only nodes with no transform in force.
void group(Scene& s, float alpha, const Rect& r, BlendMode mode = {}) {
  s.push_layer(mode, alpha, kId, r);
}
// A painter that fills its rectangle.
Painter fills_its_rect(Color c) {
  // The painter draws with the identity in layout coordinates. A transform that shows up in an
  // expected scene was therefore added by painting and not by the painter, which is what the
  // painter cases rely on.
  return std::make_shared<const Painter::element_type>(
      [c](Scene& s, dravel_text::Typesetter&, PaintRect r) {
        s.fill(Fill::NonZero, Affine::identity(), c, std::nullopt,
               Rect::from_origin_size(r.x, r.y, r.width, r.height));
      });
}

// A tree to build and the drawing it must give. With the arguments left out the whole tree is
// painted, with no hovered node and no drop target.
struct Case {
  const char* name;
  std::function<void(Tree&)> tree;
  std::function<void(Scene&)> expected;
  testing::PaintArgs args = {};
};

// The dumps are compared as text, so the order of the calls and each push and pop count, not just
// the look of the result.
void check(const Case& c) {
  Tree tree;
  c.tree(tree);
  EXPECT_EQ(painted(tree, c.args), drawn(c.expected)) << c.name;
}

TEST(PaintRange, NodeStepsInOrder) {
  const Case cases[] = {
      {"shadow, drop shadows last to first, fill, border, image, painter, clip",
       [](Tree& t) {
         MountedNode& n = t.add(1, LayoutRect{10, 20, 100, 40});
         n.radius = 8;
         // After the colour come the deviation 4, the offset (0, 6) and the spread 2. The box (10,
         // 20)–(110, 60) moves to (10, 26)–(110, 66) and grows to (8, 24)–(112, 68), and its
         // radius grows along from 8 to 10.
         n.shadow = Shadow{kShade, 4, 0, 6, 2};
         // Red is listed first and drawn last, so it lies above green. The blur between them
         // leaves no mark in the scene.
         n.filters = {FilterDropShadow{kRed, 1, 1, 1, 0}, FilterBlur{2},
                      FilterDropShadow{kGreen, 2, 2, 2, 1}};
         n.fill = kRed;
         n.border = Border{kBlue, 4};
         n.image = image_of(10, 10);
         n.painter = fills_its_rect(kGrey);
         n.clip = true;
       },
       [](Scene& s) {
         s.draw_blurred_rounded_rect(kId, Rect{8, 24, 112, 68}, kShade, 10, 4);
         s.draw_blurred_rounded_rect(kId, Rect{11, 21, 113, 63}, kGreen, 9, 2);
         s.draw_blurred_rounded_rect(kId, Rect{11, 21, 111, 61}, kRed, 8, 1);
         fill(s, kId, kRed, rounded(10, 20, 110, 60, 8));
         dravel_scene::Stroke stroke;
         stroke.width = 4;
         s.stroke(stroke, kId, kBlue, std::nullopt, rounded(12, 22, 108, 58, 6));
         // Contain: scale 4, centred across.
         clip(s, kId, rounded(10, 20, 110, 60, 8));
         // The smaller of 100 / 10 and 40 / 10 is 4, so the image is 40 wide and starts at 10 +
         // (100 − 40) / 2 = 40.
         s.draw_image(image_of(10, 10), Affine::translate(40, 20) * Affine::scale(4));
         // The image's clip closes before the painter runs, so the painter is not held to the
         // rounded corners.
         s.pop_layer();
         s.fill(Fill::NonZero, kId, kGrey, std::nullopt, Rect{10, 20, 110, 60});
         // The node's clip opens after all of its own painting and so binds only its children. It
         // is issued even though this node has none.
         clip(s, kId, Rect{10, 20, 110, 60});
         s.pop_layer();
       }},
      {"a node without a rectangle paints nothing, its children do",
       [](Tree& t) {
         t.add(2, std::nullopt).fill = kRed;
         t.add(2, LayoutRect{0, 0, 5, 5}).fill = kGreen;
       },
       [](Scene& s) { fill(s, kId, kGreen, rounded(0, 0, 5, 5, 0)); }},
      {"a cached scene is appended under the current transform",
       [](Tree& t) {
         MountedNode& n = t.add(1, LayoutRect{0, 0, 5, 5});
         auto cached = std::make_shared<Scene>();
         // Recorded under the identity; the caller's translation (3, 4) comes in only when the
         // scene is appended.
         fill(*cached, kId, kBlue, rounded(0, 0, 1, 1, 0));
         n.cached_scene = cached;
       },
       [](Scene& s) { fill(s, Affine::translate(3, 4), kBlue, rounded(0, 0, 1, 1, 0)); },
       {.transform = Affine::translate(3, 4)}},
      {"own transform about the centre, restored after the subtree",
       [](Tree& t) {
         MountedNode& n = t.add(2, LayoutRect{0, 0, 20, 10});
         n.transform = Affine::scale(2);
         n.fill = kRed;
         t.add(2, LayoutRect{0, 0, 4, 4}).fill = kGreen;
         t.add(3, LayoutRect{0, 0, 4, 4}).fill = kBlue;
       },
       [](Scene& s) {
         // The centre of the 20 × 10 box is (10, 5). The child is scaled about this same point and
         // not about its own centre, while index 2 lies past the subtree end and gets the identity
         // back.
         const Affine about =
             Affine::translate(10, 5) * Affine::scale(2) * Affine::translate(-10, -5);
         fill(s, about, kRed, rounded(0, 0, 20, 10, 0));
         fill(s, about, kGreen, rounded(0, 0, 4, 4, 0));
         fill(s, kId, kBlue, rounded(0, 0, 4, 4, 0));
       }},
  };
  for (const Case& c : cases) check(c);
}

// Texts are laid out as painting says and drawn with the text engine's own drawing.
TEST(PaintRange, Texts) {
  auto& ts = testing::typesetter();
  const auto plain = [](Tree& t, uint8_t align, bool no_wrap) {
    MountedNode& n = t.add(1, LayoutRect{10, 20, 200, 100});
    n.text.emplace();
    n.text->content = "hola asamblea";
    n.text->size = 16;
    n.text->colour = kBlue;
    n.text->align = align;
    n.text->no_wrap = no_wrap;
  };
  // Repeats the arguments painting is expected to pass for these texts, so that only the width and
  // the alignment vary between the cases.
  const auto clamped = [&ts](std::optional<float> width, uint8_t align) {
    return ts.layout_clamped("hola asamblea", 16, width, align, 1.2f, false, std::nullopt, 400,
                             std::nullopt, false, false, false, 0, 0, false, "", "", 100);
  };
  const Case cases[] = {
      {"centred: at the node width plus one, centred down",
       [&](Tree& t) { plain(t, kAlignCentre, false); },
       [&](Scene& s) {
         // The width is the node's 200 plus 1. The height is read from the layout, so the expected
         // offset does not rest on the metrics of one particular font.
         const auto laid = clamped(201.0f, kAlignCentre);
         dravel_text::draw_layout_xf(s, laid, kBlue.to_array(),
                                     Affine::translate(10, 20 + (100 - laid.height()) / 2.0));
       }},
      {"padded: inside the padding, at its width plus one, centred down in it",
       [&](Tree& t) {
         plain(t, kAlignCentre, false);
         // Runs left, top, right, bottom, unlike the clip insets, which start at the top. It
         // leaves 200 − 30 − 50 = 120 across and 100 − 10 − 20 = 70 down, from the corner (40,
         // 30).
         t[0].text_inset = {30, 10, 50, 20};
       },
       [&](Scene& s) {
         const auto laid = clamped(121.0f, kAlignCentre);
         dravel_text::draw_layout_xf(s, laid, kBlue.to_array(),
                                     Affine::translate(40, 30 + (70 - laid.height()) / 2.0));
       }},
      {"start, unwrapped: at the top", [&](Tree& t) { plain(t, kAlignStart, true); },
       [&](Scene& s) {
         // Unwrapped text is laid out with no width at all, and its top stays at the node's top,
         // 20.
         dravel_text::draw_layout_xf(s, clamped(std::nullopt, kAlignStart), kBlue.to_array(),
                                     Affine::translate(10, 20));
       }},
      {"spans: span layout, centred down",
       [&](Tree& t) {
         plain(t, kAlignCentre, false);
         // The range 0 to 4 covers "hola"; the remaining text keeps the weight 400 given to the
         // layout.
         t[0].text->spans.emplace().push_back({.weight = 700.0f, .start = 0, .end = 4});
       },
       [&](Scene& s) {
         const std::vector<dravel_text::TextSpan> spans{{.weight = 700.0f, .start = 0, .end = 4}};
         // The base colour goes into the layout itself, which is why the drawing call after it
         // takes none.
         const auto laid = ts.layout_spans("hola asamblea", 16, kBlue.to_array(), 400, 1.2f, false,
                                           std::nullopt, false, false, spans, 201.0f, kAlignCentre);
         dravel_text::draw_layout_runs_xf(s, laid,
                                          Affine::translate(10, 20 + (100 - laid.height()) / 2.0));
       }},
      {"runs: run layout, at the top",
       [&](Tree& t) {
         plain(t, kAlignCentre, false);
         t[0].text->runs.emplace().push_back({0, 4, kRed.to_array()});
       },
       [&](Scene& s) {
         const std::vector<dravel_text::ColourRun> runs{{0, 4, kRed.to_array()}};
         // This layout is given no width, and the text is not centred down although its alignment
         // is the same as in the span case.
         const auto laid = ts.layout_runs("hola asamblea", 16, kBlue.to_array(), runs, kAlignCentre,
                                          1.2f, 400, false, false, std::nullopt);
         dravel_text::draw_layout_runs_xf(s, laid, Affine::translate(10, 20));
       }},
  };
  for (const Case& c : cases) check(c);
}

TEST(PaintRange, LayerBudgetOfFour) {
  const Rect box{0, 0, 10, 10};
  const Case cases[] = {
      {"five nested opacities: four layers",
       [](Tree& t) {
         // Each node ends at 5, so each is nested in the one before. The fifth finds four layers
         // open, so its opacity has no effect and its fill goes straight into the fourth layer.
         for (size_t i = 0; i < 5; ++i) t.add(5, LayoutRect{0, 0, 10, 10}).opacity = 0.5f;
         t[4].fill = kRed;
       },
       [&](Scene& s) {
         for (int i = 0; i < 4; ++i) group(s, 0.5f, box);
         fill(s, kId, kRed, rounded(0, 0, 10, 10, 0));
         for (int i = 0; i < 4; ++i) s.pop_layer();
       }},
      {"blend first, then opacity, clamped",
       [](Tree& t) {
         MountedNode& n = t.add(1, LayoutRect{0, 0, 10, 10});
         n.blend = BlendMode{dravel_scene::Mix::Multiply, dravel_scene::Compose::SrcOver};
         // Held to 1, and the layer is opened even so: blend and opacity are two layers and not
         // one that carries both.
         n.opacity = 1.5f;
       },
       [&](Scene& s) {
         group(s, 1.0f, box, {dravel_scene::Mix::Multiply, dravel_scene::Compose::SrcOver});
         group(s, 1.0f, box);
         s.pop_layer();
         s.pop_layer();
       }},
      {"four open, clip among them: neither blend nor opacity",
       [](Tree& t) {
         // Three opacities and one clip use up the budget. The node under them loses its blend and
         // its opacity, but its fill is still painted.
         for (size_t i = 0; i < 3; ++i) t.add(5, LayoutRect{0, 0, 10, 10}).opacity = 0.5f;
         t.add(5, LayoutRect{0, 0, 10, 10}).clip = true;
         MountedNode& n = t.add(5, LayoutRect{0, 0, 10, 10});
         n.blend = BlendMode{dravel_scene::Mix::Screen, dravel_scene::Compose::SrcOver};
         n.opacity = 0.25f;
         n.fill = kRed;
       },
       [&](Scene& s) {
         for (int i = 0; i < 3; ++i) group(s, 0.5f, box);
         clip(s, kId, box);
         fill(s, kId, kRed, rounded(0, 0, 10, 10, 0));
         for (int i = 0; i < 4; ++i) s.pop_layer();
       }},
      {"a mask opens whatever the budget",
       [](Tree& t) {
         // The mask needs a group to act on and a mask layer inside that group, so six layers are
         // open at the deepest point, two more than the budget.
         for (size_t i = 0; i < 4; ++i) t.add(5, LayoutRect{0, 0, 10, 10}).opacity = 0.5f;
         t.add(5, LayoutRect{0, 0, 10, 10}).mask_image = image_of(2, 2);
       },
       [&](Scene& s) {
         for (int i = 0; i < 4; ++i) group(s, 0.5f, box);
         group(s, 1.0f, box);
         s.push_layer(dravel_scene::LuminanceMask{}, 1.0f, kId, box);
         s.draw_image(image_of(2, 2), Affine::scale(5));
         s.pop_layer();
         for (int i = 0; i < 5; ++i) s.pop_layer();
       }},
      {"the layers of a faded node keep its shadow",
       [](Tree& t) {
         MountedNode& n = t.add(1, LayoutRect{10, 10, 100, 50});
         n.opacity = 0.5f;
         // Offset (4, 6) and spread 1 give the shadow; three deviations of 2 grow it to (7,
         // 9)–(121, 73). The drop shadow grows by 3 to (−13, 7)–(93, 63). The layer is the union
         // of both with the box, (−13, 7)–(121, 73); a layer of the box alone would cut the
         // shadows off.
         n.shadow = Shadow{kShade, 2, 4, 6, 1};
         n.filters = {FilterDropShadow{kShade, 1, -20, 0, 0}};
       },
       [&](Scene& s) {
         // Shadow (13, 15)–(115, 67) and drop shadow (−10, 10)–(90, 60), each grown by three
         // deviations, with the box.
         group(s, 0.5f, Rect{-13, 7, 121, 73});
         s.draw_blurred_rounded_rect(kId, Rect{13, 15, 115, 67}, kShade, 1, 2);
         s.draw_blurred_rounded_rect(kId, Rect{-10, 10, 90, 60}, kShade, 0, 1);
         s.pop_layer();
       }},
  };
  for (const Case& c : cases) check(c);
}

TEST(PaintRange, AtMostThreeClips) {
  const Case cases[] = {
      {"four nested clips: three layers, and the image inside them unclipped; a later sibling "
       "clips again",
       [](Tree& t) {
         t.add(7, LayoutRect{0, 0, 200, 200});
         t.add(6, LayoutRect{0, 0, 100, 100}).clip = true;
         t.add(6, LayoutRect{10, 10, 80, 80}).clip = true;
         t.add(6, LayoutRect{20, 20, 60, 60}).clip = true;
         // Three clips are open by now, so this one opens no layer, and neither does the image
         // beneath it, which would otherwise be clipped to its own box.
         t.add(6, LayoutRect{30, 30, 40, 40}).clip = true;
         MountedNode& image = t.add(6, LayoutRect{30, 30, 40, 40});
         image.image = image_of(4, 4);
         // Code 2 stretches, so the 4 × 4 image over 40 × 40 gets a scale of 10.
         image.image_fit = 2;
         // This node has index 6, where the subtrees of the clips end, so their three layers are
         // popped first and all places are free again.
         t.add(7, LayoutRect{50, 50, 10, 10}).clip = true;
       },
       [](Scene& s) {
         clip(s, kId, Rect{0, 0, 100, 100});
         clip(s, kId, Rect{10, 10, 90, 90});
         clip(s, kId, Rect{20, 20, 80, 80});
         s.draw_image(image_of(4, 4), Affine::translate(30, 30) * Affine::scale(10));
         for (int i = 0; i < 3; ++i) s.pop_layer();
         clip(s, kId, Rect{50, 50, 60, 60});
         s.pop_layer();
       }},
      {"a clip path that does not parse clips nothing and takes no place",
       [](Tree& t) {
         MountedNode& bad = t.add(4, LayoutRect{0, 0, 100, 100});
         bad.clip = true;
         // Parsing fails at the X. If this node took a place all the same, the 70 × 70 clip would
         // be the fourth and its layer would be missing.
         bad.clip_svg_path.data = "M0 0 X 1 1";
         t.add(4, LayoutRect{0, 0, 90, 90}).clip = true;
         t.add(4, LayoutRect{0, 0, 80, 80}).clip = true;
         t.add(4, LayoutRect{0, 0, 70, 70}).clip = true;
       },
       [](Scene& s) {
         clip(s, kId, Rect{0, 0, 90, 90});
         clip(s, kId, Rect{0, 0, 80, 80});
         clip(s, kId, Rect{0, 0, 70, 70});
         for (int i = 0; i < 3; ++i) s.pop_layer();
       }},
  };
  for (const Case& c : cases) check(c);
}

TEST(PaintRange, StickyOffsets) {
  const Case cases[] = {
      {"inside a clipping ancestor at y 100: 40 moves down by 70 with its subtree, 120 stays",
       [](Tree& t) {
         t.add(4, LayoutRect{0, 100, 200, 300}).clip = true;
         MountedNode& stuck = t.add(3, LayoutRect{0, 40, 50, 20});
         // The clipping box starts at y 100, so the node may not rise above 110: from 40 it moves
         // down by 70. Its child is carried along by the same 70 without being sticky itself. The
         // node at 120 is already below 110 and is not moved.
         stuck.sticky = StickyOffsets{.top = 10.0f};
         stuck.fill = kRed;
         t.add(3, LayoutRect{0, 40, 10, 10}).fill = kGreen;
         MountedNode& free = t.add(4, LayoutRect{0, 120, 50, 20});
         free.sticky = StickyOffsets{.top = 10.0f};
         free.fill = kBlue;
       },
       [](Scene& s) {
         clip(s, kId, Rect{0, 100, 200, 400});
         fill(s, Affine::translate(0, 70), kRed, rounded(0, 40, 50, 60, 0));
         fill(s, Affine::translate(0, 70), kGreen, rounded(0, 40, 10, 50, 0));
         fill(s, kId, kBlue, rounded(0, 120, 50, 140, 0));
         s.pop_layer();
       }},
      {"outside any clip: from the origin, never by bottom or right",
       [](Tree& t) {
         MountedNode& n = t.add(1, LayoutRect{-10, -20, 10, 10});
         // Left 3 moves the node from −10 to 3, by 13, and top 5 moves it from −20 to 5, by 25.
         // Without a clip there is no right or bottom edge to measure from, so those two offsets
         // move neither this node nor the one at 1e6.
         n.sticky = StickyOffsets{.top = 5.0f, .right = 0.0f, .bottom = 0.0f, .left = 3.0f};
         n.fill = kRed;
         MountedNode& far = t.add(2, LayoutRect{1e6f, 1e6f, 10, 10});
         far.sticky = StickyOffsets{.right = 0.0f, .bottom = 0.0f};
         far.fill = kBlue;
       },
       [](Scene& s) {
         fill(s, Affine::translate(13, 25), kRed, rounded(-10, -20, 0, -10, 0));
         fill(s, kId, kBlue, rounded(1e6, 1e6, 1e6 + 10, 1e6 + 10, 0));
       }},
      {"measured in layout space, applied under the ancestors' transforms",
       [](Tree& t) {
         MountedNode& viewport = t.add(2, LayoutRect{0, 100, 200, 300});
         viewport.clip = true;
         // The shift of 100 − 40 = 60 comes from the rectangles as laid out, before any transform.
         // The viewport's (7, 0) is then applied outside it, so the fill lands under (7, 60).
         viewport.transform = Affine::translate(7, 0);
         MountedNode& stuck = t.add(2, LayoutRect{0, 40, 50, 20});
         stuck.sticky = StickyOffsets{.top = 0.0f};
         stuck.fill = kRed;
       },
       [](Scene& s) {
         clip(s, Affine::translate(7, 0), Rect{0, 100, 200, 400});
         fill(s, Affine::translate(7, 60), kRed, rounded(0, 40, 50, 60, 0));
         s.pop_layer();
       }},
  };
  for (const Case& c : cases) check(c);
}

TEST(PaintRange, FillPrecedence) {
  // The gradient runs from 0 to 1 in its own space and needs a brush transform to span a box;
  // unit_box takes the unit square to the node's (10, 20)–(50, 50).
  const auto gradient = Gradient::linear({0, 0}, {1, 0}).with_stops({{0, kRed}, {1, kBlue}});
  const Affine unit_box = Affine::translate(10, 20) * Affine::scale(40, 30);
  struct Fills {
    std::optional<Color> fill, hover, drop;
    bool gradient = false;
    // Leaves out the brush transform, so the gradient's coordinates are those of the surface and
    // not of the box.
    bool on_surface = false;
  };
  // Being a drop target is looked at before being hovered. A drop target without a colour of its
  // own takes the hover colour even when it is not hovered. The flat fill and the gradient change
  // places: at rest the gradient comes first, in the other two states the flat fill does.
  const struct {
    const char* name;
    Fills fills;
    bool hovered, dropping;
    // What the box is filled with: a colour, the gradient in the unit box or on the surface.
    std::variant<std::monostate, Color, Affine, bool> with;
  } cases[] = {
      {"drop target: drop colour first", {kRed, kGreen, kBlue, true}, true, true, kBlue},
      {"drop target without one: hover colour", {kRed, kGreen, {}, true}, false, true, kGreen},
      {"drop target without either: fill", {kRed, {}, {}, true}, false, true, kRed},
      {"hovered: hover colour", {kRed, kGreen, kBlue, true}, true, false, kGreen},
      {"hovered without one: the flat fill, not the gradient",
       {kRed, {}, {}, true},
       true,
       false,
       kRed},
      {"hovered with the gradient alone: the gradient", {{}, {}, {}, true}, true, false, unit_box},
      {"resting: the gradient before the fill",
       {kRed, kGreen, kBlue, true},
       false,
       false,
       unit_box},
      {"resting, gradient on the surface", {kRed, {}, {}, true, true}, false, false, true},
      {"resting: fill", {kRed, kGreen, kBlue, false}, false, false, kRed},
      {"nothing to fill with", {{}, kGreen, kBlue, false}, false, false, std::monostate{}},
  };
  for (const auto& c : cases) {
    Tree tree;
    MountedNode& n = tree.add(1, LayoutRect{10, 20, 40, 30});
    n.fill = c.fills.fill;
    n.hover_fill = c.fills.hover;
    n.drop_hover_fill = c.fills.drop;
    if (c.fills.gradient) n.fill_gradient = gradient;
    n.gradient_on_surface = c.fills.on_surface;
    const RoundedRect box = rounded(10, 20, 50, 50, 0);
    const std::string expected = drawn([&](Scene& s) {
      // At most one of the three branches draws, picked by the type held in the variant; monostate
      // matches none, so the expected scene stays empty.
      if (const Color* colour = std::get_if<Color>(&c.with)) fill(s, kId, *colour, box);
      if (const Affine* brush = std::get_if<Affine>(&c.with))
        s.fill(Fill::NonZero, kId, gradient, *brush, box);
      if (std::holds_alternative<bool>(c.with))
        s.fill(Fill::NonZero, kId, gradient, std::nullopt, box);
    });
    testing::PaintArgs args;
    // Index 0 is the tree's only node; with both arguments left empty the node is at rest.
    if (c.hovered) args.hover = 0;
    if (c.dropping) args.drop_target = 0;
    EXPECT_EQ(painted(tree, args), expected) << c.name;
  }
}

TEST(PaintRange, BorderInsetAndRadii) {
  const struct {
    const char* name;
    LayoutRect rect;
    double radius;
    // When given, they are used in place of the radius: {1, 4, 6, 8} less the inset of 2 gives {0,
    // 2, 4, 6}, the first held at 0 instead of −1.
    std::optional<std::array<double, 4>> corners;
    Border border;
    // Must be set in each case, because the expected drawing dereferences it without a check.
    std::optional<RoundedRect> filled;  // the box: radius limited to half the smaller side
    // Inset by half the border's width, so that the outer edge of the stroke meets the edge of the
    // box, with the radius reduced by as much. Radius 50 on 40 × 20 is first limited to 10, then
    // loses 1 and becomes 9. Empty means that the fill stands alone.
    std::optional<RoundedRect> stroked;
  } cases[] = {
      {"width 4, radius 8: inset by 2, radius 6",
       {0, 0, 100, 40},
       8,
       {},
       {kBlue, 4},
       rounded(0, 0, 100, 40, 8),
       rounded(2, 2, 98, 38, 6)},
      {"radius 50 on 40 × 20: corners of 10",
       {0, 0, 40, 20},
       50,
       {},
       {kBlue, 2},
       rounded(0, 0, 40, 20, 10),
       rounded(1, 1, 39, 19, 9)},
      {"corner radii replace the radius, each less the inset, never below 0",
       {0, 0, 100, 40},
       8,
       std::array<double, 4>{1, 4, 6, 8},
       {kBlue, 4},
       RoundedRect{{0, 0, 100, 40}, {1, 4, 6, 8}},
       RoundedRect{{2, 2, 98, 38}, {0, 2, 4, 6}}},
      {"an invisible border is not stroked",
       {0, 0, 10, 10},
       0,
       {},
       {kShade.with_alpha(0), 4},
       rounded(0, 0, 10, 10, 0),
       {}},
      {"nor one of width 0", {0, 0, 10, 10}, 0, {}, {kBlue, 0}, rounded(0, 0, 10, 10, 0), {}},
      {"nor on an empty box", {0, 0, 0, 10}, 0, {}, {kBlue, 1}, rounded(0, 0, 0, 10, 0), {}},
  };
  for (const auto& c : cases) {
    Tree tree;
    MountedNode& n = tree.add(1, c.rect);
    n.radius = c.radius;
    n.corner_radii = c.corners;
    n.border = c.border;
    n.fill = kGrey;
    const std::string expected = drawn([&](Scene& s) {
      fill(s, kId, kGrey, *c.filled);
      dravel_scene::Stroke stroke;
      stroke.width = c.border.width;
      if (c.stroked) s.stroke(stroke, kId, c.border.colour, std::nullopt, *c.stroked);
    });
    EXPECT_EQ(painted(tree), expected) << c.name;
  }
}

TEST(PaintRange, ImageFits) {
  // A tall image, 50 × 100, in a wide box, 100 × 50: sx = 2, sy = 0.5.
  const struct {
    const char* name;
    // 1 covers, 2 stretches and 3 keeps the natural size; the other codes tried here, 0, 4 and 9,
    // contain.
    uint8_t fit;
    LayoutRect rect;
    uint32_t iw, ih;
    // The image is scaled and then centred. Cover takes the larger scale, 2, for 100 × 200 and y
    // (50 − 200) / 2 = −75. Contain takes 0.5, for 25 × 50 and x (100 − 25) / 2 = 37.5.
    std::optional<Affine> placed;  // none: nothing drawn
  } cases[] = {
      {"cover", 1, {0, 0, 100, 50}, 50, 100, Affine::translate(0, -75) * Affine::scale(2)},
      {"stretch", 2, {0, 0, 100, 50}, 50, 100, Affine::scale(2, 0.5)},
      {"natural size, centred, overflowing",
       3,
       {0, 0, 100, 50},
       50,
       100,
       Affine::translate(25, -25)},
      {"contain", 4, {0, 0, 100, 50}, 50, 100, Affine::translate(37.5, 0) * Affine::scale(0.5)},
      {"0 is contain",
       0,
       {0, 0, 100, 50},
       50,
       100,
       Affine::translate(37.5, 0) * Affine::scale(0.5)},
      {"any other code is contain",
       9,
       {0, 0, 100, 50},
       50,
       100,
       Affine::translate(37.5, 0) * Affine::scale(0.5)},
      {"an image of 0 × 0 draws nothing", 2, {0, 0, 100, 50}, 0, 0, {}},
      {"nor a node of width 0", 2, {0, 0, 0, 50}, 50, 100, {}},
  };
  for (const auto& c : cases) {
    Tree tree;
    MountedNode& n = tree.add(1, c.rect);
    n.image = image_of(c.iw, c.ih);
    n.image_fit = c.fit;
    const std::string expected = drawn([&](Scene& s) {
      // Leaves out the clip along with the image: without a size to scale by, no empty layer is
      // expected either.
      if (!c.placed) return;
      // Each drawn image has its own clip to the box, which is what cuts the 75 that cover hangs
      // over at the top and at the bottom.
      clip(s, kId, rounded(c.rect.x, c.rect.y, c.rect.x + c.rect.w, c.rect.y + c.rect.h, 0));
      s.draw_image(*n.image, *c.placed);
      s.pop_layer();
    });
    EXPECT_EQ(painted(tree), expected) << c.name;
  }
}

TEST(PaintRange, ClipShapes) {
  const LayoutRect rect{10, 20, 100, 50};
  // The centre holds pixels and percent across, then pixels and percent down. In a radius the
  // first slot is pixels, the second a percent of the width in the case that uses it, the fourth a
  // percent of the diagonal and the last the kind: 0 explicit, 1 and 2 the closest and farthest of
  // the four sides, 3 and 4 the same along the radius's own axis.
  const auto ellipse = [](std::array<float, 4> centre, std::array<float, 5> rx,
                          std::array<float, 5> ry) {
    return ClipEllipse{centre, rx, ry};
  };
  const float nan = std::nanf("");
  const struct {
    const char* name;
    std::function<void(MountedNode&)> shape;
    std::function<void(Scene&)> expected;  // the clip layer; none opened when empty
  } cases[] = {
      {"the box, without its radius", [](MountedNode& n) { n.radius = 6; },
       [](Scene& s) {
         clip(s, kId, Rect{10, 20, 110, 70});
       }},
      {"the box less its margin",
       [](MountedNode& n) {
         // Top, right, bottom, left: the box (10, 20)–(110, 70) becomes (30, 25)–(100, 55).
         n.clip_margin = Insets{5, 10, 15, 20};
       },
       [](Scene& s) {
         clip(s, kId, Rect{30, 25, 100, 55});
       }},
      {"a margin larger than the box leaves nothing",
       [](MountedNode& n) {
         // The left edge moves to 90 and the right one would move to 30, so it is held at 90. The
         // layer still opens, and with a width of 0 it hides the children; opening none would show
         // them whole.
         n.clip_margin = Insets{0, 80, 0, 80};
       },
       [](Scene& s) {
         clip(s, kId, Rect{90, 20, 90, 70});
       }},
      {"less its margin, then its inset",
       [](MountedNode& n) {
         n.clip_margin = Insets{5, 10, 15, 20};
         // Taken from what the margin has left: 30 + 4, 25 + 1, 100 − 2 and 55 − 3.
         n.clip_inset = Insets{1, 2, 3, 4};
       },
       [](Scene& s) {
         clip(s, kId, Rect{34, 26, 98, 52});
       }},
      {"ellipse, explicit radii in pixels, percents and the diagonal",
       [&](MountedNode& n) {
         // Half of each side puts the centre at (60, 45). Across, 10 pixels plus 10 percent of 100
         // make 20. Down, it is 10 percent of the diagonal divided by √2: 111.8 / 1.414 is about
         // 79.06, so the radius is about 7.9.
         n.clip_ellipse = ellipse({0, 50, 0, 50}, {10, 10, 0, 0, 0}, {0, 0, 0, 10, 0});
       },
       [](Scene& s) {
         const double diagonal = 0.1 * std::sqrt(100.0 * 100 + 50 * 50) / std::sqrt(2.0);
         clip(s, kId, Ellipse{{60, 45}, 20, diagonal});
       }},
      {"ellipse, closest and farthest of the four sides",
       [&](MountedNode& n) {
         // From the centre (20, 45) the sides are 10, 90, 25 and 25 away. The radius down takes
         // 90, the distance to the right side, because this kind looks at both axes.
         n.clip_ellipse = ellipse({10, 0, 0, 50}, {0, 0, 0, 0, 1}, {0, 0, 0, 0, 2});
       },
       [](Scene& s) {
         clip(s, kId, Ellipse{{20, 45}, 10, 90});
       }},
      {"ellipse, closest and farthest along each axis",
       [&](MountedNode& n) {
         // From the centre (20, 30) the sides are 10 and 90 away across, and 10 and 40 down; the
         // farthest across is 90 and the closest down is 10.
         n.clip_ellipse = ellipse({10, 0, 0, 20}, {0, 0, 0, 0, 4}, {0, 0, 0, 0, 3});
       },
       [](Scene& s) {
         clip(s, kId, Ellipse{{20, 30}, 90, 10});
       }},
      {"ellipse, a not-a-number kind is explicit; negative radii count by their size",
       [&](MountedNode& n) {
         n.clip_ellipse = ellipse({0, 0, 0, 0}, {-7, 0, 0, 0, nan}, {3, 0, 0, 0, 0});
       },
       [](Scene& s) {
         clip(s, kId, Ellipse{{10, 20}, 7, 3});
       }},
      {"polygon in pixels and percents of the box less its margin, with its rule",
       [](MountedNode& n) {
         n.clip_margin = Insets{0, 0, 10, 0};
         // The leading 1 selects the even-odd rule. Points hold pixels and percent across, then
         // the same down. The margin leaves a height of 40, so {5, 50, 0, 100} becomes (10 + 5 +
         // 50, 20 + 40) = (65, 60).
         n.clip_polygon = {1,
                           std::vector<ClipPoint>{{0, 0, 0, 0}, {0, 100, 0, 0}, {5, 50, 0, 100}}};
       },
       [](Scene& s) {
         dravel_scene::BezPath path;
         path.move_to({10, 20});
         path.line_to({110, 20});
         path.line_to({65, 60});
         path.close_path();
         clip(s, kId, path, Fill::EvenOdd);
       }},
      {"SVG path, moved to the box, before polygon and ellipse",
       [&](MountedNode& n) {
         // The path's coordinates count from the corner of the box, so (10, 20) is added to each
         // point. The polygon and the ellipse are set as well to show that the path is taken ahead
         // of them.
         n.clip_svg_path = {0, "M0 0 L10 0 L10 10 Z"};
         n.clip_polygon.points = std::vector<ClipPoint>{{0, 0, 0, 0}};
         n.clip_ellipse = ellipse({0, 0, 0, 0}, {1, 0, 0, 0, 0}, {1, 0, 0, 0, 0});
       },
       [](Scene& s) { clip(s, kId, *dravel_scene::BezPath::from_svg("M10 20 L20 20 L20 30 Z")); }},
      {"SVG path that does not parse: no clip",
       [](MountedNode& n) { n.clip_svg_path.data = "M0 0 L10"; }, [](Scene&) {}},
  };
  for (const auto& c : cases) {
    Tree tree;
    MountedNode& n = tree.add(1, rect);
    n.clip = true;
    c.shape(n);
    const std::string expected = drawn([&](Scene& s) {
      c.expected(s);
      s.pop_layer();
    });
    EXPECT_EQ(painted(tree), expected) << c.name;
  }
}

TEST(PaintRange, PaintersAndOverLayers) {
  // Index 0 is the root, 1 the over-layer node with its child 2, and 3 an ordinary child of the
  // root that follows them.
  const auto with_over_subtree = [](Tree& t) {
    t.add(4, LayoutRect{0, 0, 9, 9}).fill = kRed;
    MountedNode& over = t.add(3, LayoutRect{1, 1, 2, 2});
    over.over_layer = true;
    over.fill = kGreen;
    t.add(3, LayoutRect{1, 1, 1, 1}).fill = kBlue;
    t.add(4, LayoutRect{5, 5, 1, 1}).fill = kBlue;
  };
  const Case cases[] = {
      {"a painter draws where its node is: under the node's transform",
       [](Tree& t) {
         MountedNode& n = t.add(1, LayoutRect{0, 0, 20, 20});
         n.transform = Affine::translate(5, 6);
         n.painter = fills_its_rect(kGreen);
       },
       [](Scene& s) {
         s.fill(Fill::NonZero, Affine::translate(5, 6), kGreen, std::nullopt, Rect{0, 0, 20, 20});
       }},
      {"and under the transform the caller paints with",
       [](Tree& t) {
         // The painter is still handed the rectangle as laid out, at (30, 40); the caller's
         // translation is what brings it to the origin.
         t.add(1, LayoutRect{30, 40, 20, 20}).painter = fills_its_rect(kGreen);
       },
       [](Scene& s) {
         s.fill(Fill::NonZero, Affine::translate(-30, -40), kGreen, std::nullopt,
                Rect{30, 40, 50, 60});
       },
       {.transform = Affine::translate(-30, -40)}},
      {"over-layer subtrees are left out of an ordinary walk", with_over_subtree,
       [](Scene& s) {
         fill(s, kId, kRed, rounded(0, 0, 9, 9, 0));
         fill(s, kId, kBlue, rounded(5, 5, 6, 6, 0));
       }},
      {"a range starting at an over-layer node paints it and its subtree",
       with_over_subtree,
       [](Scene& s) {
         // The range takes in 1 and 2, so neither the root nor its other child is painted. The
         // over-layer mark holds back a node met on the way, not the one the range starts at.
         fill(s, kId, kGreen, rounded(1, 1, 3, 3, 0));
         fill(s, kId, kBlue, rounded(1, 1, 2, 2, 0));
       },
       {.start = 1, .end = 3}},
  };
  for (const Case& c : cases) check(c);
}

// What painting tells the probe: the deepest layer stack (an image's clip included), images
// drawn and image nodes, and the range's size.
TEST(PaintRange, ReportsToTheProbe) {
  std::vector<std::string> lines;
  auto now = std::chrono::steady_clock::time_point{};
  // The clock is read through a reference to `now`, so the test moves time by changing that
  // variable, and the finished lines go into `lines`.
  medicion::SondaCapas probe(
      true, {}, [&] { return now; }, [&](std::string_view l) { lines.emplace_back(l); });
  Tree tree;
  tree.add(4, LayoutRect{0, 0, 10, 10}).opacity = 0.5f;
  tree.add(4, LayoutRect{0, 0, 10, 10}).clip = true;
  // Its clip is the third layer, on top of the opacity and the node clip, hence depth 3. The 0 × 0
  // image after it counts as an image node but not as one drawn, which gives 1/2.
  tree.add(4, LayoutRect{0, 0, 10, 10}).image = testing::image_of(1, 1);
  tree.add(4, LayoutRect{0, 0, 10, 10}).image = testing::image_of(0, 0);
  Scene scene;
  Affine transform;
  paint_range(scene, tree.mounted, tree.layout, testing::typesetter(), {}, {}, 0, 4, transform,
              probe);
  // A full second has to pass before the next walk brings out the line. That line includes the
  // second walk's own figures: one node, and one clip for a depth of 1.
  now += std::chrono::seconds(1);
  paint_range(scene, tree.mounted, tree.layout, testing::typesetter(), {}, {}, 1, 2, transform,
              probe);
  // Stops the test on failure, so that lines[0] below is not read from an empty vector.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "dravel-capas · en 1s por árbol: 4n×1 img 1/2 prof 3 | 1n×1 img 0/0 prof 1 "
            "· pico histórico 3");
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_compositor::render::rango
