#include "dravel_widget_scroll_row/scroll_row.h"

#include <dravel_compositor/layout_builder.h>
#include <dravel_compositor/render/medicion.h>
#include <dravel_compositor/render/montaje.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

namespace dravel_widget_scroll_row {
namespace AYLLU_ARCHIVO_PRUEBA {

using dravel_compositor::Mounted;
using dravel_compositor::ViewNode;
using dravel_flex::Length;

// The caller's message: an item chosen, or the row scrolled to an offset.
struct Go {
  size_t item = 0;
  std::optional<double> offset;
  bool operator==(const Go&) const = default;
};
using V = dravel_compositor::View<Go>;

// Items at least 150 wide, 8 apart, 14 in from either end, 34 high: a row 48 high. A row of
// ten thousand such items is 14 + 10 000 · 158 − 8 + 14 wide; 950 of it are in sight.
constexpr Metrics kMetrics{150.0f, 12.0f, 8.0f, 14.0f, 34.0f};
constexpr size_t kItems = 10'000;
constexpr float kWidth = 950.0f;
constexpr double kTrack = 1'580'020.0;
constexpr double kMax = kTrack - kWidth;

uint64_t key_of(size_t i) { return 1000 + i; }

ScrollRow<Go> row(size_t count, double offset, std::optional<size_t> kept = std::nullopt,
                  Reveal reveal = Reveal::No) {
  ScrollRow<Go> r;
  r.count = count;
  r.metrics = kMetrics;
  r.offset = offset;
  r.kept = kept;
  r.reveal = reveal;
  r.entry = kept ? std::optional(key_of(*kept)) : std::nullopt;
  r.thumb = {0.5f, 0.5f, 0.5f, 1.0f};
  r.item = [](size_t i, float width) {
    V item = V().on_click(Go{i});
    item.style.size = {Length::px(width), Length::px(34)};
    item.focus_key = key_of(i);
    return item;
  };
  r.scrolled = [](double x) { return Go{0, x}; };
  return r;
}

// The row expanded as a layout builder's second half does, with the width and the samples'
// sizes the first pass would have given it.
ViewNode expanded(ScrollRow<Go> r, std::vector<std::array<float, 2>> samples = {}) {
  size_t cursor = 0;
  const std::vector<Constraints> sizes{{kWidth, 48.0f, std::move(samples)}};
  return dravel_compositor::layout_builder::expand_rec(scroll_row(std::move(r)), sizes, cursor);
}

// What the expanded row shows: the items by index with their places along the track, their
// widths, how far the track is moved, its width, and the thumb.
struct Shown {
  std::vector<size_t> items;
  std::vector<float> places;
  std::vector<float> widths;
  double offset = 0.0;
  float track = 0.0f;
  const ViewNode* thumb = nullptr;
  const ViewNode* node = nullptr;  // the track
};
Shown shown(const ViewNode& expanded_row) {
  Shown s;
  const ViewNode& track = expanded_row.children.at(0);
  s.node = &track;
  s.offset = -track.style.inset.left.value;
  s.track = track.style.size.width.value;
  for (const ViewNode& child : track.children) {
    if (!child.on_click) {
      s.thumb = &child;
      continue;
    }
    s.items.push_back(child.on_click->get<Go>()->item);
    s.places.push_back(child.style.inset.left.value);
    s.widths.push_back(child.style.size.width.value);
  }
  return s;
}

std::vector<size_t> run(size_t from, size_t to) {
  std::vector<size_t> out(to - from);
  std::iota(out.begin(), out.end(), from);
  return out;
}

// The items built: those in sight and a page (six whole items of 158 in 950) and two more past
// either edge, with the first, the last and the kept one, each at its place and as wide as
// the others; the track as wide as all of them and moved by the offset.
TEST(ScrollRow, BuildsWhatIsInSightAPageAndTwoPastEitherEdgeTheEndsAndTheKeptItem) {
  const auto with = [](std::vector<size_t> v, std::initializer_list<size_t> more) {
    v.insert(v.end(), more);
    std::sort(v.begin(), v.end());
    return v;
  };
  const struct {
    const char* label;
    double offset;
    std::optional<size_t> kept;
    double shown_offset;
    std::vector<size_t> built;
  } cases[] = {
      {"at the start", 0, std::nullopt, 0, with(run(0, 15), {9'999})},
      {"before the start", -40, std::nullopt, 0, with(run(0, 15), {9'999})},
      {"past the end", 1e9, std::nullopt, kMax, with(run(9'986, 10'000), {0})},
      {"in the middle, an item kept far from it", 790'000, 20, 790'000,
       with(run(4'991, 5'015), {0, 20, 9'999})},
      {"the kept item in sight", 790'000, 5'003, 790'000, with(run(4'991, 5'015), {0, 9'999})},
      {"at the start, an item kept between the part in sight and the last", 0, 5'000, 0,
       with(run(0, 15), {5'000, 9'999})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Shown s = shown(expanded(row(kItems, c.offset, c.kept)));
    EXPECT_EQ(s.items, c.built);
    EXPECT_EQ(s.offset, c.shown_offset);
    EXPECT_EQ(s.track, kTrack);
    for (size_t k = 0; k < s.items.size(); ++k) {
      EXPECT_EQ(s.places[k], 14.0f + 158.0f * static_cast<float>(s.items[k])) << s.items[k];
      EXPECT_EQ(s.widths[k], 150.0f) << s.items[k];
    }
    EXPECT_TRUE(s.node->rare->scroll_sideways);
  }
  // No items: nothing to build, and a track of the padding alone.
  const Shown none = shown(expanded(row(0, 10)));
  EXPECT_TRUE(none.items.empty());
  EXPECT_EQ(none.track, 28.0f);
  EXPECT_EQ(none.offset, 0.0);
}

// Before layout the row holds the samples, out of the flow, for the first pass to measure;
// its items then take the widest measured with the padding either side, in whole pixels,
// never narrower than the least width.
TEST(ScrollRow, ItsItemsAreAsWideAsTheWidestSampleWithItsPadding) {
  ScrollRow<Go> r = row(3, 0, 2);
  for (const char* text : {"uno", "dos"}) r.samples.push_back(V().text(text, 15, {}));
  const V view = scroll_row(std::move(r));
  ASSERT_EQ(view.ViewNode::children.size(), 2u);
  for (const ViewNode& sample : view.ViewNode::children)
    EXPECT_EQ(sample.style.position, dravel_flex::Position::Absolute);
  EXPECT_EQ(view.style.size.width, Length::percent(1.0f));
  EXPECT_EQ(view.style.size.height, Length::px(48.0f));
  EXPECT_EQ(view.style.flex_shrink, 0.0f);
  EXPECT_TRUE(view.clip);
  ASSERT_TRUE(view.rare && view.rare->focus_row);
  EXPECT_EQ(view.rare->focus_row->entry, key_of(2));

  const struct {
    std::vector<std::array<float, 2>> samples;
    float width;
  } cases[] = {
      {{}, 150.0f},
      {{{90.0f, 18.0f}}, 150.0f},
      {{{50.0f, 18.0f}, {180.3f, 18.0f}, {90.0f, 18.0f}}, 205.0f},
  };
  for (const auto& c : cases) {
    const Shown s = shown(expanded(row(3, 0), c.samples));
    EXPECT_EQ(s.widths, std::vector<float>(3, c.width)) << c.width;
    EXPECT_EQ(s.places[2], 14.0f + 2 * (c.width + 8.0f)) << c.width;
  }
}

// Asked to, the row moves the least that brings the kept item whole into sight; otherwise it
// stays where it was scrolled, though the kept item is out of sight. Either way within its
// range.
TEST(ScrollRow, BringsTheKeptItemIntoSightTheLeastWayWhenAsked) {
  const struct {
    const char* label;
    double offset;
    std::optional<size_t> kept;
    Reveal reveal;
    double shown_offset;
  } cases[] = {
      {"from the start, to its end", 0, 5'000, Reveal::Kept, 5'000 * 158.0 + 150 + 28 - kWidth},
      {"from past it, to its start", 1e6, 5'000, Reveal::Kept, 5'000 * 158.0},
      {"already in sight", 789'500, 5'000, Reveal::Kept, 789'500},
      {"not asked", 0, 5'000, Reveal::No, 0},
      {"the last, to the end", 0, 9'999, Reveal::Kept, kMax},
      {"the first, to the start", 2'000, 0, Reveal::Kept, 0},
      {"nothing kept", 1e9, std::nullopt, Reveal::Kept, kMax},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Shown s = shown(expanded(row(kItems, c.offset, c.kept, c.reveal)));
    EXPECT_EQ(s.offset, c.shown_offset);
    if (c.kept) {
      EXPECT_TRUE(std::binary_search(s.items.begin(), s.items.end(), *c.kept));
    }
  }
}

// The wheel moves the row sideways by its lines of 20 pixels within its range, tells the caller
// where to, and passes on what it cannot use with all of the travel along the other axis; the
// thumb is as long as the part in sight is of the whole (at least 24) and stands where it is.
TEST(ScrollRow, TheWheelScrollsItWithinItsRangeAndPassesTheRestOn) {
  const struct {
    const char* label;
    double offset;
    float dx, dy;
    std::optional<double> to;
    float rest_dx;
  } cases[] = {
      {"on, at the end", kMax, 10, 3, std::nullopt, 10},
      {"back, from the end", kMax, -10, 3, kMax - 200, 0},
      {"back, from the start", 0, -1, 0, std::nullopt, -1},
      {"back past the start", 100, -10, 0, 0, -5},
      {"on, from the start", 0, 2.5f, -1, 50, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const ViewNode r = expanded(row(kItems, c.offset));
    const Shown s = shown(r);
    const dravel_compositor::ScrollRest rest = (*s.node->rare->on_scroll_rest)(c.dx, c.dy);
    if (c.to) {
      ASSERT_TRUE(rest.message);
      EXPECT_EQ(*rest.message->get<Go>(), (Go{0, *c.to}));
    } else {
      EXPECT_FALSE(rest.message);
    }
    EXPECT_EQ(rest.rest_dx, c.rest_dx);
    EXPECT_EQ(rest.rest_dy, c.dy);

    ASSERT_NE(s.thumb, nullptr);
    EXPECT_EQ(s.thumb->style.size.width, Length::px(24.0f));
    EXPECT_EQ(s.thumb->style.size.height, Length::px(6.0f));
    EXPECT_EQ(s.thumb->style.inset.top, Length::px(40.0f));
    EXPECT_FLOAT_EQ(s.thumb->style.inset.left.value,
                    static_cast<float>(c.offset + 2 + (946 - 24) * (c.offset / kMax)));
  }
  // A row whose items fit has nothing to scroll and no thumb.
  const ViewNode few = expanded(row(3, 0));
  const Shown fits = shown(few);
  EXPECT_EQ(fits.thumb, nullptr);
  const dravel_compositor::ScrollRest rest = (*fits.node->rare->on_scroll_rest)(-4, 0);
  EXPECT_FALSE(rest.message);
  EXPECT_EQ(rest.rest_dx, -4);
}

// The row laid out as a frame lays it out, its samples measured by the first pass: the keys
// of its focus row reach both ends from anywhere, since both are built, Tab enters it at the
// kept item wherever that lies, and bringing an item the focus moved to into sight scrolls
// the row through its own handler, as the wheel does.
TEST(ScrollRow, LaidOutItsKeysReachBothEndsAndTheFocusScrollsItIntoSight) {
  dravel_text::Typesetter typesetter{dravel_shape::SystemFonts::Skip};
  const auto window = [](double offset) {
    // The kept item far out of sight, the row not asked to bring it there.
    ScrollRow<Go> r = row(kItems, offset, 5'000);
    V sample = V().text("nº 00000 · una muestra más ancha que el mínimo", 15, {});
    sample.ViewNode::text->no_wrap = true;
    r.samples.push_back(std::move(sample));
    V root = V().children([&] {
      std::vector<V> one;
      one.push_back(scroll_row(std::move(r)));
      return one;
    }());
    root.style.size = {Length::px(kWidth), Length::px(200.0f)};
    root.style.flex_direction = dravel_flex::FlexDirection::Column;
    return root;
  };
  V view = window(0);
  const std::vector<Constraints> sizes =
      dravel_compositor::layout_builder::first_pass(typesetter, view, kWidth, 200.0f);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].width, kWidth);
  ASSERT_EQ(sizes[0].children.size(), 1u);
  const float item_width = std::ceil(sizes[0].children[0][0] + 24.0f);
  ASSERT_GT(item_width, 150.0f) << "the sample is wider than the least width";
  size_t cursor = 0;
  ViewNode root = dravel_compositor::layout_builder::expand_rec(std::move(view), sizes, cursor);

  dravel_layout::LayoutTree tree;
  const Mounted mounted = dravel_compositor::render::montaje::mount(tree, std::move(root));
  const dravel_compositor::render::medicion::MeasureNodes measure(typesetter, mounted);
  const auto layout = tree.compute_with_measure_reciclando(mounted.root, kWidth, 200.0f, measure);
  ASSERT_TRUE(layout);
  const auto index_of = [&](uint64_t key) {
    for (size_t i = 0; i < mounted.nodes.size(); ++i)
      if (mounted.nodes[i].focus_key == key) return i;
    ADD_FAILURE() << "no node for key " << key;
    return size_t{0};
  };
  const size_t second = index_of(key_of(1));
  EXPECT_EQ(layout->get(mounted.nodes[second].layout_node)->x, 14.0f + item_width + 8.0f);
  EXPECT_EQ(layout->get(mounted.nodes[second].layout_node)->w, item_width);

  using dravel_compositor::hit::RowStep;
  EXPECT_EQ(dravel_compositor::hit::row_focus(mounted.nodes, *layout, key_of(1), RowStep::Last),
            key_of(kItems - 1));
  EXPECT_EQ(
      dravel_compositor::hit::row_focus(mounted.nodes, *layout, key_of(kItems - 1), RowStep::First),
      key_of(0));
  // Tab enters the row at its entry, the kept item, though it is out of sight.
  EXPECT_EQ(dravel_compositor::hit::tab_focus(mounted.nodes, *layout, std::nullopt, false),
            key_of(5'000));
  // The first item is in sight: nothing moves. The last is not: the row scrolls to its end.
  EXPECT_TRUE(dravel_compositor::hit::scroll_into_view(mounted.nodes, *layout, index_of(key_of(0)))
                  .empty());
  const std::vector<dravel_compositor::Message> messages = dravel_compositor::hit::scroll_into_view(
      mounted.nodes, *layout, index_of(key_of(kItems - 1)));
  ASSERT_EQ(messages.size(), 1u);
  const std::optional<double> to = messages[0].get<Go>()->offset;
  ASSERT_TRUE(to);
  const double start = 14.0 + (kItems - 1) * (item_width + 8.0);
  const double track = start + item_width + 14.0;
  EXPECT_GE(start - *to, 0.0);
  EXPECT_LE(start + item_width - *to, kWidth);
  EXPECT_LE(*to, track - kWidth);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_widget_scroll_row
