/*
 * Converts between SVG path text and path elements, and spells out rectangles, rounded rectangles
 * and ellipses as the same move, line, curve and close elements. Parsing goes through one reader
 * whose cursor and drawing state carry over from command to command. The first error ends the
 * parse with a kind and a byte offset, and no partial path is returned. Arcs become cubics or
 * lines while they are read, so writing a path back needs only absolute M, L, Q, C and Z. The
 * shape helpers append to a vector the caller owns, so one buffer can serve many shapes.
 */
#include "dravel_scene/geometry.h"

#include <base/try.h>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace dravel_scene {
namespace {

// 4/3·(√2 − 1): the control distance, as a fraction of the radius, of a cubic quarter arc.
constexpr double kKappa = 0.5522847498307936;

// Sums of two finite doubles can still overflow, so computed points go through this as well as
// parsed ones.
bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// One SVG path-data reader over its input: a cursor, the current and subpath-start points,
// and the control point a smooth command reflects.
// The power of ten of a decimal number's leading digit, saturated far beyond what a double
// holds; only its sign matters, to tell an overflow from an underflow.
long decimal_order(std::string_view number) {
  // The mantissa is scanned first and the exponent added last. For 0.004e5 the mantissa gives -3
  // and the exponent 5, so the result is 2, the order of 400.
  long order = 0;
  bool seen_nonzero = false;
  bool after_point = false;
  long zeros_after_point = 0;
  long integer_digits = 0;
  std::size_t i = 0;
  if (i < number.size() && number[i] == '-') ++i;
  for (; i < number.size() && number[i] != 'e' && number[i] != 'E'; ++i) {
    const char c = number[i];
    if (c == '.') {
      after_point = true;
    } else if (!seen_nonzero && c == '0') {
      // Zeros ahead of the point carry no weight, so 000.01 counts one zero, the one after the
      // point.
      if (after_point) ++zeros_after_point;
    } else if (!seen_nonzero) {
      seen_nonzero = true;
      if (!after_point) ++integer_digits;
    } else if (!after_point) {
      ++integer_digits;
    }
    // The caps keep the counters bounded however many digits the text holds.
    if (integer_digits > 100000) integer_digits = 100000;
    if (zeros_after_point > 100000) zeros_after_point = 100000;
  }
  // Only zero digits: there is no leading digit, and the negative answer files the number under
  // underflow whatever its exponent says.
  if (!seen_nonzero) return -1;
  // 123.4 has three integer digits and order 2; 0.004 has two zeros after the point and order -3.
  order = integer_digits > 0 ? integer_digits - 1 : -zeros_after_point - 1;
  long exponent = 0;
  bool negative = false;
  if (i < number.size()) {
    ++i;
    // Either sign is stepped over, but only a minus sets the flag.
    if (i < number.size() && (number[i] == '-' || number[i] == '+')) negative = number[i++] == '-';
    // Capping at each digit keeps the multiplication by ten within a long, even where long has 32
    // bits.
    for (; i < number.size(); ++i) exponent = std::min(exponent * 10 + (number[i] - '0'), 1000000L);
  }
  return order + (negative ? -exponent : exponent);
}

class SvgReader {
 public:
  // The reader keeps a view, not a copy, so the text must outlive it. One reader serves one read,
  // because the finished path is moved out.
  explicit SvgReader(std::string_view text) : text_(text) {}

  // Each turn of the loop takes one command letter together with all the argument groups that
  // follow it. Empty or blank text gives an empty path, not an error.
  std::expected<BezPath, SvgError> read() {
    skip_separators(false);
    while (pos_ < text_.size()) {
      const char letter = text_[pos_];
      const std::size_t at = pos_;
      if (!is_command(letter)) {
        // Commands other than Z swallow the numbers after them, so a number can turn up here only
        // at the very start or after a close, as in "Z 5".
        return std::unexpected(SvgError{std::isdigit(static_cast<unsigned char>(letter)) ||
                                                letter == '-' || letter == '+' || letter == '.'
                                            ? SvgError::Kind::ExpectedNumber
                                            : SvgError::Kind::UnknownCommand,
                                        at});
      }
      ++pos_;
      // Nothing can be drawn before a current point exists. The flag is never cleared, so only the
      // first command is held to this.
      if (!moved_ && letter != 'M' && letter != 'm') {
        return std::unexpected(SvgError{SvgError::Kind::MissingMoveTo, at});
      }
      TRY(command(letter));
      skip_separators(false);
    }
    // A member is not moved implicitly on return; without the move the whole path would be copied.
    return std::move(path_);
  }

 private:
  // This list and the cases of command and segment must stay in step: a letter accepted here but
  // not handled there ends in the default case of segment.
  static bool is_command(char c) {
    switch (c) {
      case 'M':
      case 'm':
      case 'L':
      case 'l':
      case 'H':
      case 'h':
      case 'V':
      case 'v':
      case 'C':
      case 'c':
      case 'S':
      case 's':
      case 'Q':
      case 'q':
      case 'T':
      case 't':
      case 'A':
      case 'a':
      case 'Z':
      case 'z':
        return true;
      default:
        return false;
    }
  }
  static bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
  }

  // At most one comma is taken. In "1,,2" the second comma stays under the cursor and the next
  // number fails on it.
  void skip_separators(bool allow_comma) {
    while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
    if (allow_comma && pos_ < text_.size() && text_[pos_] == ',') {
      ++pos_;
      while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
    }
  }

  // Whether another number follows (an implicit repetition of the command).
  bool number_follows() {
    // The separators stay consumed even when the answer is no, so the comma in "L1,1,Z" is
    // accepted.
    skip_separators(true);
    if (pos_ >= text_.size()) return false;
    const char c = text_[pos_];
    return std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.';
  }

  // The extent of the number is found by hand and then handed to from_chars as an exact range. A
  // second point or a sign ends it, so "1.5.5" reads as 1.5 and .5, and "1-2" as 1 and -2. The
  // cursor moves past the digits only on success.
  std::expected<double, SvgError> number() {
    skip_separators(true);
    const std::size_t begin = pos_;
    std::size_t i = pos_;
    if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < text_.size() && std::isdigit(static_cast<unsigned char>(text_[i]))) ++i, ++digits;
    if (i < text_.size() && text_[i] == '.') {
      ++i;
      while (i < text_.size() && std::isdigit(static_cast<unsigned char>(text_[i]))) ++i, ++digits;
    }
    // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." and
    // "-" do not.
    if (digits == 0) return std::unexpected(SvgError{SvgError::Kind::ExpectedNumber, begin});
    if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
      std::size_t j = i + 1;
      if (j < text_.size() && (text_[j] == '+' || text_[j] == '-')) ++j;
      std::size_t exponent_digits = 0;
      while (j < text_.size() && std::isdigit(static_cast<unsigned char>(text_[j]))) {
        ++j, ++exponent_digits;
      }
      // An "e" without digits belongs to what follows; SVG has no command "e", so that is
      // reported there.
      if (exponent_digits > 0) i = j;
    }
    // from_chars takes no leading '+'.
    const std::size_t parse_begin = text_[begin] == '+' ? begin + 1 : begin;
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text_.data() + parse_begin, text_.data() + i, value);
    if (ec == std::errc::result_out_of_range) {
      // Underflow is an honest zero; overflow is not a number we can draw.
      const bool overflow = decimal_order(text_.substr(parse_begin, i - parse_begin)) >= 0;
      if (overflow) return std::unexpected(SvgError{SvgError::Kind::NotFinite, begin});
      value = 0.0;
    } else if (ec != std::errc() || end != text_.data() + i) {
      return std::unexpected(SvgError{SvgError::Kind::ExpectedNumber, begin});
    }
    pos_ = i;
    return value;
  }

  // Takes a single character, because flags may be written without separators: "0110" after the
  // rotation is flag 0, flag 1 and then the number 10.
  std::expected<bool, SvgError> flag() {
    skip_separators(true);
    if (pos_ < text_.size() && (text_[pos_] == '0' || text_[pos_] == '1')) {
      return text_[pos_++] == '1';
    }
    return std::unexpected(SvgError{SvgError::Kind::ExpectedFlag, pos_});
  }

  // Relative points are measured from current_, which segment updates only once the whole segment
  // is read. All three points of a relative cubic therefore share one origin.
  std::expected<Point, SvgError> point(bool relative) {
    const std::size_t at = pos_;
    const auto x = TRY(number());
    const auto y = TRY(number());
    Point p{x, y};
    if (relative) p = {current_.x + p.x, current_.y + p.y};
    if (!finite(p)) return std::unexpected(SvgError{SvgError::Kind::NotFinite, at});
    return p;
  }

  // A drawing command right after a close starts its subpath where the closed one began.
  void begin_drawing() {
    // In "M1,1 L2,1 Z L5,5" this adds a move to 1,1 before the last line. current_ needs no
    // change, as the close has already put it at start_.
    if (closed_) {
      path_.move_to(start_);
      closed_ = false;
    }
  }

  std::expected<void, SvgError> command(char letter) {
    // Lowercase letters come after uppercase ones in ASCII, and is_command has already ruled out
    // anything else, so one comparison tells the two cases apart.
    const bool relative = letter >= 'a';
    const char upper = static_cast<char>(relative ? letter - ('a' - 'A') : letter);
    if (upper == 'Z') {
      path_.close_path();
      // A relative command after the close counts from here.
      current_ = start_;
      closed_ = true;
      last_ = Last::Other;
      return {};
    }
    bool first = true;
    // The first argument group is required, so a bare "L" fails with ExpectedNumber; the groups
    // after it are optional repetitions.
    do {
      TRY(segment(upper, relative, first));
      first = false;
    } while (number_follows());
    return {};
  }

  // Each case reads its arguments before it touches the path or the drawing state, then leaves
  // current_ and last_ ready for the next segment. Relative points and reflected control points
  // depend on that order.
  std::expected<void, SvgError> segment(char upper, bool relative, bool first) {
    switch (upper) {
      case 'M': {
        const auto p = TRY(point(relative));
        // Only the first pair moves: "M0,0 5,5" draws a line to 5,5. An explicit move also
        // replaces the one begin_drawing would add after a close, so closed_ is cleared.
        if (first) {
          path_.move_to(p);
          start_ = p;
          moved_ = true;
          closed_ = false;
        } else {
          begin_drawing();
          path_.line_to(p);
        }
        current_ = p;
        last_ = Last::Other;
        return {};
      }
      case 'L': {
        const auto p = TRY(point(relative));
        begin_drawing();
        path_.line_to(p);
        current_ = p;
        last_ = Last::Other;
        return {};
      }
      case 'H':
      case 'V': {
        const std::size_t at = pos_;
        const auto v = TRY(number());
        Point p = current_;
        // The reference picks the one coordinate that changes; the other keeps its value from the
        // current point.
        double& axis = upper == 'H' ? p.x : p.y;
        axis = relative ? axis + v : v;
        if (!finite(p)) return std::unexpected(SvgError{SvgError::Kind::NotFinite, at});
        begin_drawing();
        path_.line_to(p);
        current_ = p;
        last_ = Last::Other;
        return {};
      }
      case 'C':
      case 'S': {
        Point p1;
        if (upper == 'C') {
          p1 = TRY(point(relative));
        } else {
          // Only a cubic just before gives something to reflect. After any other segment, a
          // quadratic included, the control point falls on the current point.
          p1 = last_ == Last::Cubic ? reflect() : current_;
        }
        const auto p2 = TRY(point(relative));
        const auto p3 = TRY(point(relative));
        // A reflected point has not been through the check in point, and doubling a large
        // coordinate can overflow.
        if (!finite(p1)) return std::unexpected(SvgError{SvgError::Kind::NotFinite, pos_});
        begin_drawing();
        path_.curve_to(p1, p2, p3);
        control_ = p2;
        current_ = p3;
        last_ = Last::Cubic;
        return {};
      }
      case 'Q':
      case 'T': {
        Point p1;
        if (upper == 'Q') {
          p1 = TRY(point(relative));
        } else {
          p1 = last_ == Last::Quad ? reflect() : current_;
        }
        const auto p2 = TRY(point(relative));
        if (!finite(p1)) return std::unexpected(SvgError{SvgError::Kind::NotFinite, pos_});
        begin_drawing();
        path_.quad_to(p1, p2);
        // A T stores its own derived control point, so a chain of T commands keeps reflecting from
        // one to the next.
        control_ = p1;
        current_ = p2;
        last_ = Last::Quad;
        return {};
      }
      case 'A': {
        const std::size_t at = pos_;
        const auto rx = TRY(number());
        const auto ry = TRY(number());
        const auto rotation = TRY(number());
        const auto large = TRY(flag());
        const auto sweep = TRY(flag());
        const auto p = TRY(point(relative));
        // The arc appends its pieces itself, so the subpath has to be reopened first.
        begin_drawing();
        // On failure some pieces may already be in path_, but the error ends the read and the path
        // is dropped with it.
        if (!arc(rx, ry, rotation, large, sweep, p)) {
          return std::unexpected(SvgError{SvgError::Kind::NotFinite, at});
        }
        current_ = p;
        last_ = Last::Other;
        return {};
      }
      default:
        return std::unexpected(SvgError{SvgError::Kind::UnknownCommand, pos_});
    }
  }

  // Mirrors the last control point through the current point: control (8,3) about (10,0) gives
  // (12,-3).
  Point reflect() const { return {2.0 * current_.x - control_.x, 2.0 * current_.y - control_.y}; }

  // The endpoint arc of SVG's implementation notes (F.6.5, F.6.6), in at most four cubic
  // pieces of a quarter turn or less. False when the arithmetic leaves the finite numbers.
  bool arc(double rx, double ry, double rotation_degrees, bool large, bool sweep, Point to) {
    const Point from = current_;
    // Equal endpoints leave no chord to fix the centre by, so nothing is drawn.
    if (from == to) return true;
    rx = std::abs(rx);
    ry = std::abs(ry);
    if (rx == 0.0 || ry == 0.0) {
      path_.line_to(to);
      return true;
    }
    // Whole turns are dropped before the conversion to radians: 725 degrees becomes 5.
    const double phi = std::fmod(rotation_degrees, 360.0) * std::numbers::pi / 180.0;
    const double cos_phi = std::cos(phi);
    const double sin_phi = std::sin(phi);
    const double dx = (from.x - to.x) / 2.0;
    const double dy = (from.y - to.y) / 2.0;
    // Half the chord, turned into the ellipse's own axes. Seen from the chord's midpoint, the
    // start is (x1, y1) and the end is (-x1, -y1).
    const double x1 = cos_phi * dx + sin_phi * dy;
    const double y1 = -sin_phi * dx + cos_phi * dy;
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    // Above 1 the ellipse is too small to reach both ends and grows just enough. With radii 1 and
    // a chord from (0,0) to (4,0), lambda is 4, the radii become 2 and the chord is a diameter.
    if (lambda > 1.0) {
      const double s = std::sqrt(lambda);
      rx *= s;
      ry *= s;
    }
    const double numerator = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double denominator = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // When the radii were just scaled up the numerator should be 0, and rounding can leave it
    // slightly below; the max keeps the square root from giving not-a-number.
    double coefficient =
        denominator > 0.0 ? std::sqrt(std::max(0.0, numerator / denominator)) : 0.0;
    // Two centres fit the same ends and radii, one on each side of the chord; the sign picks
    // between them.
    if (large == sweep) coefficient = -coefficient;
    const double cxp = coefficient * rx * y1 / ry;
    const double cyp = -coefficient * ry * x1 / rx;
    const double cx = cos_phi * cxp - sin_phi * cyp + (from.x + to.x) / 2.0;
    const double cy = sin_phi * cxp + cos_phi * cyp + (from.y + to.y) / 2.0;
    const auto angle = [](double ux, double uy, double vx, double vy) {
      return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double theta1 = angle(1.0, 0.0, (x1 - cxp) / rx, (y1 - cyp) / ry);
    // atan2 gives the turn within half a circle either way. The next two lines bring it to the
    // direction sweep asks for: with sweep set, -90 degrees becomes 270.
    double delta = angle((x1 - cxp) / rx, (y1 - cyp) / ry, (-x1 - cxp) / rx, (-y1 - cyp) / ry);
    if (!sweep && delta > 0.0) delta -= 2.0 * std::numbers::pi;
    if (sweep && delta < 0.0) delta += 2.0 * std::numbers::pi;
    // This has to come before the piece count, as converting a non-finite double to int is
    // undefined.
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(theta1) ||
        !std::isfinite(delta) || !std::isfinite(rx) || !std::isfinite(ry)) {
      return false;
    }
    // The small allowance keeps a quarter turn that rounding pushed just over 90 degrees in one
    // piece. A turn of 270 degrees gives three.
    const int pieces = std::clamp(
        static_cast<int>(std::ceil(std::abs(delta) / (std::numbers::pi / 2.0) - 1e-9)), 1, 4);
    const double step = delta / pieces;
    // Handle length relative to the derivative. For a quarter turn it is 4/3·tan(22.5°), about
    // 0.5523, the same value as kKappa. A negative step makes it negative, so the handles follow
    // the direction of travel.
    const double t = 4.0 / 3.0 * std::tan(step / 4.0);
    const auto on_ellipse = [&](double theta) {
      const double ex = rx * std::cos(theta);
      const double ey = ry * std::sin(theta);
      return Point{cx + cos_phi * ex - sin_phi * ey, cy + sin_phi * ex + cos_phi * ey};
    };
    const auto derivative = [&](double theta) {
      const double ex = -rx * std::sin(theta);
      const double ey = ry * std::cos(theta);
      return Point{cos_phi * ex - sin_phi * ey, sin_phi * ex + cos_phi * ey};
    };
    double theta = theta1;
    Point p0 = from;
    for (int i = 0; i < pieces; ++i) {
      const double next = theta + step;
      // The last piece ends on the given endpoint itself, not on a computed one, so rounding
      // leaves no gap before the next segment.
      const Point p3 = i + 1 == pieces ? to : on_ellipse(next);
      const Point d0 = derivative(theta);
      const Point d3 = derivative(next);
      const Point c1{p0.x + t * d0.x, p0.y + t * d0.y};
      const Point c2{p3.x - t * d3.x, p3.y - t * d3.y};
      if (!finite(c1) || !finite(c2) || !finite(p3)) return false;
      path_.curve_to(c1, c2, p3);
      p0 = p3;
      theta = next;
    }
    return true;
  }

  // What the previous segment was, as far as a smooth command cares.
  enum class Last : std::uint8_t { Other, Cubic, Quad };

  std::string_view text_;
  // A byte offset into text_, also used as the position in errors.
  std::size_t pos_ = 0;
  BezPath path_;
  Point current_;
  // Where the latest M put the pen; a close returns here.
  Point start_;
  // Meaningful only while last_ is Cubic or Quad.
  Point control_;
  Last last_ = Last::Other;
  bool moved_ = false;
  // Set by a close and cleared by the next move, explicit or added by begin_drawing.
  bool closed_ = false;
};

// The corners are used as given, so a rectangle with x1 below x0 runs the other way round.
void append_rect(const Rect& r, std::vector<PathEl>& out) {
  out.push_back(MoveTo{{r.x0, r.y0}});
  out.push_back(LineTo{{r.x1, r.y0}});
  out.push_back(LineTo{{r.x1, r.y1}});
  out.push_back(LineTo{{r.x0, r.y1}});
  out.push_back(ClosePath{});
}

// A quarter arc from `from` to `to` around the corner `corner` of radius r.
void append_corner(Point from, Point corner, Point to, std::vector<PathEl>& out) {
  // Each handle goes kKappa of the way from its end towards the corner. From (90,0) with the
  // corner at (100,0), the first handle is at about (95.52,0).
  const Point c1{from.x + kKappa * (corner.x - from.x), from.y + kKappa * (corner.y - from.y)};
  const Point c2{to.x + kKappa * (corner.x - to.x), to.y + kKappa * (corner.y - to.y)};
  out.push_back(CurveTo{c1, c2, to});
}

// Relies on radii already fitted to the rectangle, as from_rect does; a radius too large for its
// side would make the straight edges run backwards.
void append_rounded_rect(const RoundedRect& rr, std::vector<PathEl>& out) {
  const Rect& r = rr.rect;
  const RoundedRectRadii& k = rr.radii;
  out.push_back(MoveTo{{r.x0 + k.top_left, r.y0}});
  out.push_back(LineTo{{r.x1 - k.top_right, r.y0}});
  // With radius 0 the edges on both sides already meet at the corner, and a curve there would have
  // no length.
  if (k.top_right > 0.0) {
    append_corner({r.x1 - k.top_right, r.y0}, {r.x1, r.y0}, {r.x1, r.y0 + k.top_right}, out);
  }
  out.push_back(LineTo{{r.x1, r.y1 - k.bottom_right}});
  if (k.bottom_right > 0.0) {
    append_corner({r.x1, r.y1 - k.bottom_right}, {r.x1, r.y1}, {r.x1 - k.bottom_right, r.y1}, out);
  }
  out.push_back(LineTo{{r.x0 + k.bottom_left, r.y1}});
  if (k.bottom_left > 0.0) {
    append_corner({r.x0 + k.bottom_left, r.y1}, {r.x0, r.y1}, {r.x0, r.y1 - k.bottom_left}, out);
  }
  out.push_back(LineTo{{r.x0, r.y0 + k.top_left}});
  if (k.top_left > 0.0) {
    append_corner({r.x0, r.y0 + k.top_left}, {r.x0, r.y0}, {r.x0 + k.top_left, r.y0}, out);
  }
  out.push_back(ClosePath{});
}

// Four quarter arcs, starting at the right-hand end and going first towards larger y.
void append_ellipse(const Ellipse& e, std::vector<PathEl>& out) {
  const double cx = e.centre.x;
  const double cy = e.centre.y;
  const double kx = kKappa * e.rx;
  const double ky = kKappa * e.ry;
  out.push_back(MoveTo{{cx + e.rx, cy}});
  out.push_back(CurveTo{{cx + e.rx, cy + ky}, {cx + kx, cy + e.ry}, {cx, cy + e.ry}});
  out.push_back(CurveTo{{cx - kx, cy + e.ry}, {cx - e.rx, cy + ky}, {cx - e.rx, cy}});
  out.push_back(CurveTo{{cx - e.rx, cy - ky}, {cx - kx, cy - e.ry}, {cx, cy - e.ry}});
  out.push_back(CurveTo{{cx + kx, cy - e.ry}, {cx + e.rx, cy - ky}, {cx + e.rx, cy}});
  out.push_back(ClosePath{});
}

}  // namespace

Rect Rect::abs() const {
  return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

// The rectangle is put in order first, so its sides are not negative when the limit is taken. Half
// the shorter side is the most two neighbouring corners can share: in a 100 by 40 rectangle a
// radius of 50 becomes 20, and -3 becomes 0.
RoundedRect RoundedRect::from_rect(Rect rect, RoundedRectRadii radii) {
  const Rect r = rect.abs();
  const double limit = std::max(0.0, std::min(r.width(), r.height()) / 2.0);
  // max and min in this order also turn a not-a-number radius into 0.
  const auto fit = [limit](double v) { return std::min(std::max(0.0, v), limit); };
  return {
      r,
      {fit(radii.top_left), fit(radii.top_right), fit(radii.bottom_right), fit(radii.bottom_left)}};
}

// The position counts bytes, not characters. A new error kind needs its own case here.
std::string display(const SvgError& error) {
  const char* what = "";
  switch (error.kind) {
    case SvgError::Kind::UnknownCommand:
      what = "orden desconocida";
      break;
    case SvgError::Kind::ExpectedNumber:
      what = "se esperaba un número";
      break;
    case SvgError::Kind::ExpectedFlag:
      what = "se esperaba una bandera 0 o 1";
      break;
    case SvgError::Kind::NotFinite:
      what = "número no finito";
      break;
    case SvgError::Kind::MissingMoveTo:
      what = "el trazado no empieza con M";
      break;
  }
  return fmt::format("{} en el byte {}", what, error.offset);
}

std::expected<BezPath, SvgError> BezPath::from_svg(std::string_view data) {
  return SvgReader(data).read();
}

// Produces text such as "M1,2 L3,4 Z". With "{}" fmt writes the shortest decimal that reads back
// as the same double, so coordinates lose no precision.
std::string BezPath::to_svg() const {
  std::string out;
  const auto put = [&out](char command, std::initializer_list<Point> points) {
    if (!out.empty()) out += ' ';
    out += command;
    bool first = true;
    for (Point p : points) {
      if (!first) out += ' ';
      fmt::format_to(std::back_inserter(out), "{},{}", p.x, p.y);
      first = false;
    }
  };
  for (const PathEl& element : elements_) {
    std::visit(
        [&](const auto& e) {
          using E = std::decay_t<decltype(e)>;
          // E has const and the reference stripped; with the bare decltype none of these
          // comparisons would match.
          if constexpr (std::is_same_v<E, MoveTo>) put('M', {e.p});
          if constexpr (std::is_same_v<E, LineTo>) put('L', {e.p});
          if constexpr (std::is_same_v<E, QuadTo>) put('Q', {e.p1, e.p2});
          if constexpr (std::is_same_v<E, CurveTo>) put('C', {e.p1, e.p2, e.p3});
          if constexpr (std::is_same_v<E, ClosePath>) put('Z', {});
        },
        element);
  }
  return out;
}

// Mapping the control points is enough: an affine image of a Bézier curve is the curve of the
// mapped points. The elements keep their number and order.
BezPath BezPath::transformed(const Affine& t) const {
  std::vector<PathEl> out;
  out.reserve(elements_.size());
  for (const PathEl& element : elements_) {
    std::visit(
        [&](const auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, MoveTo>) out.push_back(MoveTo{t * e.p});
          if constexpr (std::is_same_v<E, LineTo>) out.push_back(LineTo{t * e.p});
          if constexpr (std::is_same_v<E, QuadTo>) out.push_back(QuadTo{t * e.p1, t * e.p2});
          if constexpr (std::is_same_v<E, CurveTo>) {
            out.push_back(CurveTo{t * e.p1, t * e.p2, t * e.p3});
          }
          if constexpr (std::is_same_v<E, ClosePath>) out.push_back(e);
        },
        element);
  }
  return BezPath(std::move(out));
}

// A Bézier curve stays within the hull of its control points, so the box holds the drawn path but
// can be larger than it. A path without points gives a default Rect.
Rect BezPath::control_box() const {
  bool any = false;
  Rect box;
  const auto add = [&](Point p) {
    // The first point sets the box; growing from the default would take in a point the path does
    // not have.
    if (!any) {
      box = {p.x, p.y, p.x, p.y};
      any = true;
      return;
    }
    box = {std::min(box.x0, p.x), std::min(box.y0, p.y), std::max(box.x1, p.x),
           std::max(box.y1, p.y)};
  };
  for (const PathEl& element : elements_) {
    std::visit(
        [&](const auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, MoveTo> || std::is_same_v<E, LineTo>) add(e.p);
          if constexpr (std::is_same_v<E, QuadTo>) add(e.p1), add(e.p2);
          if constexpr (std::is_same_v<E, CurveTo>) add(e.p1), add(e.p2), add(e.p3);
        },
        element);
  }
  return box;
}

// Adds to what out already holds, so a caller that reuses a buffer clears it first. A path is held
// by pointer and must outlive this reference, and out must not be that path's own storage.
void ShapeRef::append_to(std::vector<PathEl>& out) const {
  std::visit(
      [&](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, Rect>) append_rect(s, out);
        if constexpr (std::is_same_v<S, RoundedRect>) append_rounded_rect(s, out);
        if constexpr (std::is_same_v<S, Ellipse>) append_ellipse(s, out);
        if constexpr (std::is_same_v<S, const BezPath*>) {
          out.insert(out.end(), s->elements().begin(), s->elements().end());
        }
      },
      shape_);
}

BezPath ShapeRef::to_path() const {
  std::vector<PathEl> out;
  append_to(out);
  return BezPath(std::move(out));
}

}  // namespace dravel_scene
