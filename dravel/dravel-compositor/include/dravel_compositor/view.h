// The declarative view tree: what an application's view function returns on every frame.
//
// `ViewNode` is the node itself, with every attribute the toolkit knows; attributes that
// most nodes never use live in a separately allocated `ViewRare`, created with its defaults
// the first time a builder needs it. The toolkit is compiled once and does not know the
// application's message type: messages travel in `Message` boxes and handlers are shared,
// immutable closures that return an optional `Message`. `View<Msg>` is the typed face an
// application builds with: the same node, with builders that take and return `Msg`.
//
// Views are values without identity: built, consumed by mounting and released every frame.
// Every field is public; the builders are conveniences that take the view by value and
// return it changed, replacing (and releasing) what they overwrite.
//
// Thread-safety: plain values, used on the UI thread.
#pragma once

#include <dravel_layout/layout.h>
#include <dravel_text/typesetter.h>
#include <dravel_wire_escena/accesible.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "dravel_compositor/message.h"
#include "dravel_compositor/paint_attrs.h"
#include "dravel_compositor/scene_types.h"

namespace dravel_compositor {

class ViewNode;
template <typename Msg>
class View;

// A shared, reference-counted, immutable closure.
template <typename Signature>
using Shared = std::shared_ptr<const std::function<Signature>>;

// An instant of the monotonic clock and a span of it, as animations use them.
using Instant = std::chrono::steady_clock::time_point;
using Duration = std::chrono::nanoseconds;
// An easing curve: progress in 0..1 to eased progress.
using Easing = float (*)(float);
// The identity: progress as it is.
float settled_curve(float t);
// 1 − (1 − t)³, with t clamped to 0..1.
float ease_out_cubic(float t);

// The node's rectangle in the coordinates of the scene being painted.
struct PaintRect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  bool operator==(const PaintRect&) const = default;
};

// The size offered to a layout builder.
struct Constraints {
  float width = 0.0f;
  float height = 0.0f;
  // The sizes (width, height) the first pass gave the builder node's own children, in order:
  // a builder sizes what it builds by what layout measured there (a label's width). Empty
  // when the node had no children or was not laid out.
  std::vector<std::array<float, 2>> children = {};
  bool operator==(const Constraints&) const = default;
};

// The phase of a drag handed to drag handlers.
enum class DragPhase : uint8_t { Move = 0, Release = 1 };
// The phase of a pinch or rotation gesture; a cancelled gesture ends too.
enum class GesturePhase : uint8_t { Begin = 0, Change = 1, End = 2 };

// A drag payload that can leave the window: while such a drag is in progress and the
// pointer leaves the window, the runtime hands `paths` to the platform as file paths.
struct CargaArrastre {
  std::string label;
  std::vector<std::string> paths;
  uint64_t count = 0;
};

// What the GPU layer hands a GPU painter: its device, queue, command encoder and target
// view. Defined by the GPU layer; the view layer only passes it through.
struct GpuPaintTarget;

using Painter = Shared<void(Scene&, dravel_text::Typesetter&, PaintRect)>;
using GpuPainter = Shared<void(GpuPaintTarget&, PaintRect, uint32_t width, uint32_t height)>;
// (x, y, width, height): a position and the node's size, as each handler's field says.
using PointHandler = Shared<std::optional<Message>(float, float, float, float)>;
using DragHandler = Shared<std::optional<Message>(DragPhase, float dx, float dy)>;
// (phase, dx, dy, and either the press position inside the node or the release velocity).
using DragExtraHandler =
    Shared<std::optional<Message>(DragPhase, float dx, float dy, float, float)>;
using DropHandler = Shared<std::optional<Message>(uint64_t payload)>;
using ScrollHandler = Shared<std::optional<Message>(float dx, float dy)>;
// What a scroll handler that passes the rest of the travel on returns.
struct ScrollRest {
  std::optional<Message> message;
  float rest_dx = 0.0f;
  float rest_dy = 0.0f;
};
using ScrollRestHandler = Shared<ScrollRest(float dx, float dy)>;
// (phase, scale or angle, x, y inside the node).
using GestureHandler = Shared<std::optional<Message>(GesturePhase, float, float x, float y)>;
// An action the platform's accessibility asks of a node of an external subtree, by index.
using AccessibleActionHandler = Shared<std::optional<Message>(uint32_t node)>;
using LayoutBuilder = Shared<ViewNode(Constraints)>;
using MemoBuilder = Shared<ViewNode()>;

// Alignment codes of a text.
inline constexpr uint8_t kAlignStart = 0;
inline constexpr uint8_t kAlignCentre = 1;
inline constexpr uint8_t kAlignEnd = 2;
inline constexpr uint8_t kAlignJustify = 3;

// What lays a text out: the text and its font parameters, without colour.
struct TextLayoutParams {
  std::optional<size_t> max_lines;
  std::string content;
  std::string features;
  std::string variations;
  std::optional<std::string> family;  // none: the default sans-serif family
  std::optional<std::vector<dravel_text::TextSpan>> spans;
  float size = 0.0f;
  float weight = 400.0f;
  float line_height = 1.2f;
  float letter_spacing = 0.0f;
  float word_spacing = 0.0f;
  float stretch = 100.0f;  // font width in percent
  bool italic = false;
  bool ellipsis = false;  // a text cut by `max_lines` ends with "…"
  bool underline = false;
  bool strikethrough = false;
  bool no_wrap = false;
  bool break_anywhere = false;
  uint8_t align = kAlignCentre;  // a centred text is centred vertically as well
};

// The text of a node with its font parameters and colours. Copying it copies every field
// deeply.
struct TextSpec : TextLayoutParams {
  // Colour runs over byte ranges; a text with runs is drawn by runs and never measured.
  std::optional<std::vector<dravel_text::ColourRun>> runs;
  Color colour{};
};

// Accessibility role codes; above 32 none occur.
enum Role : uint8_t {
  kRoleButton = 0,
  kRoleTextInput = 1,
  kRoleHeading = 2,
  kRoleCheckBox = 3,
  kRoleLabel = 4,
  kRoleLink = 5,
  kRoleMenuItem = 6,
  kRoleTab = 7,
  kRoleImage = 8,
  kRoleSlider = 9,
  kRoleGroup = 10,
  kRoleTabList = 11,
  kRoleToolbar = 12,
  kRoleMenuBar = 13,
  kRoleMenu = 14,
  kRoleList = 15,
  kRoleListItem = 16,
  kRoleTree = 17,
  kRoleTreeItem = 18,
  kRoleTable = 19,
  kRoleRow = 20,
  kRoleCell = 21,
  kRoleColumnHeader = 22,
  kRoleProgressIndicator = 23,
  kRoleAlert = 24,
  kRoleStatus = 25,
  kRoleTooltip = 26,
  kRoleSwitch = 27,
  kRoleDialog = 28,
  kRoleMultilineTextInput = 29,
  kRoleTerminal = 30,
  kRoleSplitter = 31,
  kRoleGeneric = 32,  // a generic container: no role
};

using SharedText = std::shared_ptr<const std::string>;

// A node's accessibility description.
struct SemanticsSpec {
  std::optional<bool> checked;  // takes precedence over `pressed`
  std::optional<bool> pressed;
  std::optional<bool> expanded;
  std::optional<bool> disabled;
  std::optional<bool> read_only;
  std::optional<bool> required;
  std::optional<bool> hidden;  // true: the node and its subtree are left out
  std::optional<bool> focused;
  // true: a change to the node's name or text is told to a reader even away from the focus,
  // as a status's is, though the node is no status (a card whose name sums up its result);
  // false: neither its changes nor its coming up are told, though it is a status or an alert
  // (a notice whose news another node tells in its own words).
  std::optional<bool> live;
  // The level of a heading (1 the screen's own, 2 a section inside it), which a reader tells
  // with it and moves by.
  std::optional<uint8_t> level;
  SharedText label;
  SharedText description;
  SharedText value;
  uint8_t role = kRoleGeneric;
};

struct Border {
  Color colour{};
  double width = 0.0;
};

// The point about which `transform` applies: an offset plus a fraction of the node's size.
struct TransformOrigin {
  std::array<double, 2> offset{0.0, 0.0};
  std::array<double, 2> fraction{0.5, 0.5};
};

struct MemoNode {
  MemoBuilder builder;  // taken out before mounting
  uint64_t key = 0;
  uint64_t deps = 0;  // hash of whatever the content depends on
};

// Enter and exit animation of a keyed view.
struct AnimSpec {
  std::optional<Affine> enter_transform;
  std::optional<uint64_t> trigger;
  std::optional<Affine> exit_transform;
  Duration duration{};
  Easing curve = ease_out_cubic;
  uint64_t key = 0;
  bool enter = false;
  bool exit = false;
  bool fade_on_trigger = false;
  bool underlay = false;
  bool hold = false;
};

struct SizeAnimSpec {
  uint64_t key = 0;
  Easing curve = ease_out_cubic;
  Duration duration{};
};

struct HeroSpec {
  uint64_t key = 0;
  Easing curve = ease_out_cubic;
  Duration duration{};
};

struct RippleSpec {
  Color colour{};
  uint64_t key = 0;
  Duration duration{};
};

// A point of a clip polygon: (x pixels, x percent of width, y pixels, y percent of height).
using ClipPoint = std::array<float, 4>;

// Fill rules are the scene's codes: 0 non-zero, 1 even-odd.
struct ClipPolygon {
  uint8_t fill_rule = 0;
  std::optional<std::vector<ClipPoint>> points;  // none: no polygon
};

struct ClipSvgPath {
  uint8_t fill_rule = 0;
  std::optional<std::string> data;  // none: no path
};

// Top, right, bottom, left.
struct Insets {
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
  float left = 0.0f;
};

struct StickyOffsets {
  std::optional<float> top;
  std::optional<float> right;
  std::optional<float> bottom;
  std::optional<float> left;
};

// An elliptical clip. The centre is (x pixels, x percent, y pixels, y percent); each radius
// is (pixels, percent of width, percent of height, percent of the diagonal, kind), its kind
// a float converted to an integer when painted.
struct ClipEllipse {
  std::array<float, 4> centre{};
  std::array<float, 5> rx{};
  std::array<float, 5> ry{};
};

// A leaf's natural size without text; layout keeps its aspect ratio.
struct IntrinsicSize {
  float width = 0.0f;
  float height = 0.0f;
  bool operator==(const IntrinsicSize&) const = default;
};

inline constexpr uint8_t kImageFitContain = 4;
inline constexpr uint8_t kCursorNone = 21;

// A node whose first child scrolls along one axis: the runtime keeps the offset under `key`
// from frame to frame, moves the child back by it, takes wheel travel over the node and
// draws a position indicator in `indicator` along the node's far edge while the child
// overflows it. The node should clip; the child keeps its natural length (no shrinking),
// and its overflow is measured to the node's far edge. With `shown`, the focus key of a node
// inside it (a tab strip's chosen tab), the area brings that node into view when the key
// changes, when the area's length changes and when the focus leaves the area; the wheel and
// the focus move it freely in between.
struct ScrollArea {
  uint64_t key = 0;
  Color indicator{};
  bool horizontal = false;
  std::optional<uint64_t> shown;
};

// A row of controls that Tab treats as one stop, as desktop toolkits treat a toolbar. Tab and
// Shift+Tab from outside enter it at the control whose focus key is `entry` (at the first one
// in sight when no control carries it) and, from inside, leave it. With the focus inside,
// Left and Right step to the previous and the next control, Home and End go to the first and
// the last, and PageUp and PageDown move by as many controls as the row shows whole. The
// controls are the focusable nodes of the row's subtree, in pre-order; a row that builds only
// part of them builds at least the first, the last and the entry, and more than a page's
// worth on either side of the part in sight. A row whose arrows are `RowArrows::Both` (a list
// of page tabs, which may stand in a column) also steps with Up and Down, as Left and Right.
enum class RowArrows : uint8_t { Horizontal, Both };
struct FocusRow {
  std::optional<uint64_t> entry;
  RowArrows arrows = RowArrows::Horizontal;
};

// The attributes that most views never use and that mounting moves into the node.
struct RareAttributes {
  std::optional<std::array<double, 4>> corner_radii;  // top-left, top-right, bottom-right,
                                                      // bottom-left
  std::optional<Shadow> shadow;
  std::optional<Border> border;
  std::optional<uint64_t> drag_payload;
  std::optional<uint64_t> selectable;
  // The key under which the runtime publishes the node's rectangle.
  std::optional<uint64_t> geometry_key;
  std::optional<Affine> transform;
  std::optional<std::array<double, 2>> translate_fraction;
  std::optional<TransformOrigin> transform_origin;  // none: the centre
  std::optional<uint64_t> repaint_boundary;
  std::optional<AnimSpec> anim;
  std::optional<Gradient> fill_gradient;
  std::vector<std::pair<ImageBrush, MaskCompose>> masks;
  std::vector<FilterOp> filters;
  std::optional<std::string> alt_text;
  ClipPolygon clip_polygon;
  ClipSvgPath clip_svg_path;
  std::optional<Message> on_right_click;
  std::optional<Message> on_middle_click;
  std::optional<Message> on_drop_hover;
  std::optional<Message> on_pointer_enter;
  std::optional<Message> on_pointer_leave;
  std::optional<Message> on_double_tap;
  std::optional<Message> on_long_press;
  std::optional<float> backdrop_blur;
  std::optional<StickyOffsets> sticky;
  std::optional<ScrollArea> scroll_area;
  std::optional<FocusRow> focus_row;
  // What Ctrl+C copies while the node holds the focus and no text is selected.
  std::optional<std::string> copy_text;
  std::optional<SizeAnimSpec> size_anim;
  std::optional<HeroSpec> hero;
  std::optional<RippleSpec> ripple;
  std::optional<ImageBrush> image;
  std::optional<ImageBrush> mask_image;
  std::optional<MaskPlacement> mask_placement;
  GpuPainter gpu_painter;
  Painter over_painter;
  PointHandler on_click_at;
  PointHandler on_click_screen;
  PointHandler on_right_click_at;
  PointHandler on_right_click_screen;
  DragHandler draggable;
  DragExtraHandler draggable_at;        // the last two floats: the press inside the node
  DragExtraHandler draggable_velocity;  // the last two floats: the release velocity
  std::shared_ptr<const CargaArrastre> drag_carga;
  DropHandler on_drop;
  PointHandler on_pointer_move;
  ScrollHandler on_scroll;
  ScrollRestHandler on_scroll_rest;
  GestureHandler on_scale;
  GestureHandler on_rotate;
  PointHandler on_double_tap_at;
  PointHandler on_long_press_at;
  std::shared_ptr<const dravel_wire_escena::ArbolAccesible> accessible_subtree;
  AccessibleActionHandler accessible_action;
  std::optional<Color> drop_hover_fill;
  std::optional<Insets> clip_inset;
  std::optional<ClipEllipse> clip_ellipse;
  std::optional<Insets> clip_margin;
  std::optional<BlendMode> blend;  // the layer's mix mode and compositing operator
  bool gradient_on_surface = false;
  bool double_tap_exclusive = false;
  // The node's scroll handler moves it sideways only: wheel travel without a sideways part is
  // offered to it sideways, as desktop toolkits turn the wheel of a row that only scrolls
  // sideways (a horizontal `ScrollArea` is taken as one).
  bool scroll_sideways = false;
  uint8_t image_fit = kImageFitContain;  // 1 cover, 2 stretch, 3 natural size, else contain
  uint8_t cursor = kCursorNone;
};

// The rare attributes, with the three that mounting does not carry into the node: the memo
// (only its key), the layout builder (only a flag) and the intrinsic size (it goes to the
// mount's own map).
struct ViewRare : RareAttributes {
  std::optional<MemoNode> memo;
  LayoutBuilder layout_builder;
  std::optional<IntrinsicSize> intrinsic_size;
};

// The attributes a view shares with its mounted node.
struct CommonAttributes {
  std::optional<TextSpec> text;
  std::optional<Message> on_click;
  std::optional<float> opacity;
  std::optional<SemanticsSpec> semantics;
  double radius = 0.0;
  Painter painter;
  std::optional<Color> fill;
  std::optional<Color> hover_fill;  // its presence makes the node a hover target
  // Makes the node focusable; the key identifies it in the focus order. Kept here rather
  // than in the rare record: every button of a long list carries one.
  std::optional<uint64_t> focus_key;
  bool over_layer = false;  // painted above everything else, preferred by hit testing
  bool clip = false;        // clips its subtree to its rounded rectangle or clip shape
};

// A view node, whatever the application's message type.
class ViewNode : public CommonAttributes {
 public:
  ViewNode() = default;
  ViewNode(ViewNode&&) noexcept = default;
  ViewNode& operator=(ViewNode&&) noexcept = default;
  ViewNode(const ViewNode&) = delete;
  ViewNode& operator=(const ViewNode&) = delete;
  ~ViewNode() = default;

  // The rare record, created with its defaults when absent.
  ViewRare& raro();

  dravel_layout::Style style{};  // goes to the layout node
  std::vector<ViewNode> children;
  std::unique_ptr<ViewRare> rare;

 protected:
  // The builders' work, shared by every message type.
  void set_text(std::string content, float size, Color colour);
  SemanticsSpec& semantics_mut();
  void set_backdrop_blur(float sigma);
};

// A view over the application's message type `Msg`: the node, with typed builders. A
// builder hides the field of the same name (`text`, `children`, `on_click`); read and set
// those through the `ViewNode` the view is.
template <typename Msg>
class View : public ViewNode {
 public:
  View() = default;
  // Wraps a node that a layout or memo builder produced.
  explicit View(ViewNode&& node) : ViewNode(std::move(node)) {}

  // The text, owned or borrowed, with every other text attribute at its default.
  View text(std::string content, float size, Color colour) && {
    set_text(std::move(content), size, colour);
    return std::move(*this);
  }
  View text(std::string_view content, float size, Color colour) && {
    set_text(std::string(content), size, colour);
    return std::move(*this);
  }
  View text(const char* content, float size, Color colour) && {
    set_text(std::string(content), size, colour);
    return std::move(*this);
  }
  View children(std::vector<View> views) && {
    ViewNode::children.clear();
    ViewNode::children.reserve(views.size());
    for (View& view : views) ViewNode::children.push_back(std::move(view));
    return std::move(*this);
  }
  View on_click(Msg message) && {
    CommonAttributes::on_click.emplace(std::move(message));
    return std::move(*this);
  }
  template <typename F>
  View paint_with(F&& painter) && {
    CommonAttributes::painter =
        std::make_shared<const typename Painter::element_type>(std::forward<F>(painter));
    return std::move(*this);
  }
  View role(uint8_t code) && {
    semantics_mut().role = code;
    return std::move(*this);
  }
  View aria_label(std::string label) && {
    semantics_mut().label = std::make_shared<const std::string>(std::move(label));
    return std::move(*this);
  }
  View aria_label(std::string_view label) && {
    semantics_mut().label = std::make_shared<const std::string>(label);
    return std::move(*this);
  }
  View aria_label(const char* label) && { return std::move(*this).aria_label(std::string(label)); }
  View aria_pressed(bool pressed) && {
    semantics_mut().pressed = pressed;
    return std::move(*this);
  }
  View aria_description(std::string description) && {
    semantics_mut().description = std::make_shared<const std::string>(std::move(description));
    return std::move(*this);
  }
  View aria_live(bool live = true) && {
    semantics_mut().live = live;
    return std::move(*this);
  }
  View aria_level(uint8_t level) && {
    semantics_mut().level = level;
    return std::move(*this);
  }
  template <typename F>
  View on_click_at(F&& handler) && {
    raro().on_click_at = point_handler(std::forward<F>(handler));
    return std::move(*this);
  }
  template <typename F>
  View on_right_click_screen(F&& handler) && {
    raro().on_right_click_screen = point_handler(std::forward<F>(handler));
    return std::move(*this);
  }
  template <typename F>
  View draggable_at(F&& handler) && {
    raro().draggable_at = std::make_shared<const typename DragExtraHandler::element_type>(
        [handler = std::forward<F>(handler)](DragPhase phase, float dx, float dy, float x,
                                             float y) {
          return boxed(handler(phase, dx, dy, x, y));
        });
    return std::move(*this);
  }
  template <typename F>
  View on_drop(F&& handler) && {
    raro().on_drop = std::make_shared<const typename DropHandler::element_type>(
        [handler = std::forward<F>(handler)](uint64_t payload) { return boxed(handler(payload)); });
    return std::move(*this);
  }
  View drag_payload(uint64_t payload) && {
    raro().drag_payload = payload;
    return std::move(*this);
  }
  View copy_text(std::string text) && {
    raro().copy_text = std::move(text);
    return std::move(*this);
  }
  // Makes the node a clipping scroll area of its first child (see `ScrollArea`).
  View scroll_area(uint64_t key, Color indicator, bool horizontal = false,
                   std::optional<uint64_t> shown = std::nullopt) && {
    raro().scroll_area = ScrollArea{key, indicator, horizontal, shown};
    clip = true;
    return std::move(*this);
  }
  // Makes the node a row of controls that Tab treats as one stop (see `FocusRow`).
  View focus_row(std::optional<uint64_t> entry, RowArrows arrows = RowArrows::Horizontal) && {
    raro().focus_row = FocusRow{entry, arrows};
    return std::move(*this);
  }
  // Its scroll handler moves it sideways only (see `RareAttributes::scroll_sideways`).
  View scroll_sideways() && {
    raro().scroll_sideways = true;
    return std::move(*this);
  }
  View repaint_boundary(uint64_t key) && {
    raro().repaint_boundary = key;
    return std::move(*this);
  }
  View geometry_key(uint64_t key) && {
    raro().geometry_key = key;
    return std::move(*this);
  }
  View backdrop_blur(float sigma) && {
    set_backdrop_blur(sigma);
    return std::move(*this);
  }
  View fill_gradient(Gradient gradient) && {
    raro().fill_gradient = std::move(gradient);
    return std::move(*this);
  }
  View fill_gradient_superficie(Gradient gradient) && {
    ViewRare& rare = raro();
    rare.fill_gradient = std::move(gradient);
    rare.gradient_on_surface = true;
    return std::move(*this);
  }
  View radius_corners(double top_left, double top_right, double bottom_right,
                      double bottom_left) && {
    raro().corner_radii = std::array<double, 4>{top_left, top_right, bottom_right, bottom_left};
    return std::move(*this);
  }
  View drop_hover_fill(Color colour) && {
    raro().drop_hover_fill = colour;
    return std::move(*this);
  }
  View on_double_tap(Msg message) && {
    raro().on_double_tap.emplace(std::move(message));
    return std::move(*this);
  }
  View on_drop_hover(Msg message) && {
    raro().on_drop_hover.emplace(std::move(message));
    return std::move(*this);
  }
  View on_pointer_enter(Msg message) && {
    raro().on_pointer_enter.emplace(std::move(message));
    return std::move(*this);
  }
  View on_pointer_leave(Msg message) && {
    raro().on_pointer_leave.emplace(std::move(message));
    return std::move(*this);
  }
  View double_tap_exclusive() && {
    raro().double_tap_exclusive = true;
    return std::move(*this);
  }
  // The content is built by `builder` from the size layout gives the node.
  template <typename F>
  View layout_builder(F&& builder) && {
    raro().layout_builder = std::make_shared<const typename LayoutBuilder::element_type>(
        [builder = std::forward<F>(builder)](Constraints constraints) -> ViewNode {
          return View(builder(constraints));
        });
    return std::move(*this);
  }
  // The content is built by `builder` only when `deps` or the node's size changes.
  template <typename F>
  View memo(uint64_t key, uint64_t deps, F&& builder) && {
    raro().memo = MemoNode{
        std::make_shared<const typename MemoBuilder::element_type>(
            [builder = std::forward<F>(builder)]() -> ViewNode { return View(builder()); }),
        key, deps};
    return std::move(*this);
  }

  // Boxes a handler's typed answer.
  static std::optional<Message> boxed(std::optional<Msg> message) {
    if (!message) return std::nullopt;
    return Message(std::move(*message));
  }

 private:
  template <typename F>
  static PointHandler point_handler(F&& handler) {
    return std::make_shared<const typename PointHandler::element_type>(
        [handler = std::forward<F>(handler)](float x, float y, float w, float h) {
          return boxed(handler(x, y, w, h));
        });
  }
};

// Counts of views and of rare records in a tree.
struct Census {
  uint64_t views = 0;
  uint64_t rares = 0;
};

// Adds the view and every descendant to the census.
void censo_rec(const ViewNode& view, Census& census);

}  // namespace dravel_compositor
