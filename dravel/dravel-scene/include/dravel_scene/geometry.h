// The shapes the scene draws: rectangles, rounded rectangles with four radii, ellipses and
// Bézier paths, in 64-bit floats, with the total parser of SVG path data. Plain values, safe
// to share between threads.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dravel_scene/affine.h"

namespace dravel_scene {

// A rectangle by its two corners; x0 ≤ x1 and y0 ≤ y1 for a well-formed one.
struct Rect {
  double x0 = 0.0;
  double y0 = 0.0;
  double x1 = 0.0;
  double y1 = 0.0;

  static constexpr Rect from_origin_size(double x, double y, double w, double h) {
    return {x, y, x + w, y + h};
  }
  constexpr double width() const { return x1 - x0; }
  constexpr double height() const { return y1 - y0; }
  // The same rectangle with its corners ordered per axis.
  Rect abs() const;
  Rect inflate(double dx, double dy) const { return {x0 - dx, y0 - dy, x1 + dx, y1 + dy}; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct RoundedRectRadii {
  double top_left = 0.0;
  double top_right = 0.0;
  double bottom_right = 0.0;
  double bottom_left = 0.0;

  static constexpr RoundedRectRadii all(double r) { return {r, r, r, r}; }
  friend bool operator==(const RoundedRectRadii&, const RoundedRectRadii&) = default;
};

// A rectangle with rounded corners. `from_rect` orders the corners and limits every radius
// to 0 … half the smaller side; the value is drawn as it stands.
struct RoundedRect {
  Rect rect;
  RoundedRectRadii radii;

  static RoundedRect from_rect(Rect rect, RoundedRectRadii radii);
  static RoundedRect from_rect(Rect rect, double radius) {
    return from_rect(rect, RoundedRectRadii::all(radius));
  }
  friend bool operator==(const RoundedRect&, const RoundedRect&) = default;
};

// An axis-aligned ellipse; rotate it with the drawing transform.
struct Ellipse {
  Point centre;
  double rx = 0.0;
  double ry = 0.0;
  friend bool operator==(const Ellipse&, const Ellipse&) = default;
};

struct MoveTo {
  Point p;
  friend bool operator==(const MoveTo&, const MoveTo&) = default;
};
struct LineTo {
  Point p;
  friend bool operator==(const LineTo&, const LineTo&) = default;
};
struct QuadTo {
  Point p1, p2;
  friend bool operator==(const QuadTo&, const QuadTo&) = default;
};
struct CurveTo {
  Point p1, p2, p3;
  friend bool operator==(const CurveTo&, const CurveTo&) = default;
};
struct ClosePath {
  friend bool operator==(const ClosePath&, const ClosePath&) = default;
};
using PathEl = std::variant<MoveTo, LineTo, QuadTo, CurveTo, ClosePath>;

// Why SVG path data did not parse, with the byte offset where reading stopped.
struct SvgError {
  enum class Kind : std::uint8_t {
    UnknownCommand,  // a letter that is no path command
    ExpectedNumber,  // a command without its numbers, or a stray character
    ExpectedFlag,    // an arc flag other than 0 or 1
    NotFinite,       // a number that is not-a-number, infinite, or overflows
    MissingMoveTo,   // drawing before the first move
  };
  Kind kind = Kind::UnknownCommand;
  std::size_t offset = 0;
  friend bool operator==(const SvgError&, const SvgError&) = default;
};
// "orden desconocida en el byte 3", and the like.
std::string display(const SvgError& error);

// A sequence of path elements. Drawing operations append; elements before the first move
// begin at the origin.
class BezPath {
 public:
  BezPath() = default;
  explicit BezPath(std::vector<PathEl> elements) : elements_(std::move(elements)) {}

  // The SVG path-data grammar (M L H V C S Q T A Z in both cases, implicit repeats, numbers
  // with exponents, separators optional where unambiguous). Arcs become cubic curves. Every
  // input gives either a path or an error; nothing else happens.
  static std::expected<BezPath, SvgError> from_svg(std::string_view data);
  // The path in SVG path data, absolute commands, numbers in their shortest exact form.
  std::string to_svg() const;

  void move_to(Point p) { elements_.push_back(MoveTo{p}); }
  void line_to(Point p) { elements_.push_back(LineTo{p}); }
  void quad_to(Point p1, Point p2) { elements_.push_back(QuadTo{p1, p2}); }
  void curve_to(Point p1, Point p2, Point p3) { elements_.push_back(CurveTo{p1, p2, p3}); }
  void close_path() { elements_.push_back(ClosePath{}); }
  void push(PathEl element) { elements_.push_back(element); }
  void clear() { elements_.clear(); }

  const std::vector<PathEl>& elements() const { return elements_; }
  bool empty() const { return elements_.empty(); }
  BezPath transformed(const Affine& transform) const;
  // The box of every point of the path, control points included; the zero rectangle when
  // the path is empty.
  Rect control_box() const;

  friend bool operator==(const BezPath&, const BezPath&) = default;

 private:
  std::vector<PathEl> elements_;
};

// Any of the shapes, borrowed for the length of one drawing call.
class ShapeRef {
 public:
  ShapeRef(const Rect& rect) : shape_(rect) {}
  ShapeRef(const RoundedRect& rect) : shape_(rect) {}
  ShapeRef(const Ellipse& ellipse) : shape_(ellipse) {}
  ShapeRef(const BezPath& path) : shape_(&path) {}

  // The shape as path elements: rounded corners and ellipses as cubic quarter arcs.
  void append_to(std::vector<PathEl>& out) const;
  BezPath to_path() const;

 private:
  std::variant<Rect, RoundedRect, Ellipse, const BezPath*> shape_;
};

}  // namespace dravel_scene
