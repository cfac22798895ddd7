/*
 * Turns a path into the pieces of it that a dash pattern leaves visible. flatten first reduces
 * curves to straight segments, one polyline per subpath; dash then walks each polyline by length,
 * switching between on and off entries, and emits moves and lines. The caller must have had the
 * pattern accepted by dash_pattern_applies, since dash reads its first entry and takes the offset
 * modulo its sum without checking.
 */
#include "dash.h"

#include <algorithm>
#include <cmath>

namespace dravel_scene {
namespace {

// Limits path elements, not dashes. It is tested before a piece is added, and a piece can be a
// move plus a line, so the result may reach 65537.
constexpr std::size_t kMaxOutput = 1 << 16;
constexpr int kMaxCurvePieces = 64;

double distance(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

Point lerp(Point a, Point b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

int pieces_for(double polygon_length) {
  // A NaN length would make the cast to int undefined.
  if (!std::isfinite(polygon_length)) return 1;
  // One piece per 4 units of control polygon: 10 gives 3, 0 gives 1, and above 252 it stays at 64.
  return static_cast<int>(
      std::clamp(std::ceil(polygon_length / 4.0), 1.0, double{kMaxCurvePieces}));
}

// One subpath as a polyline, the closing edge included when it is closed.
std::vector<std::vector<Point>> flatten(std::span<const PathEl> elements) {
  std::vector<std::vector<Point>> polylines;
  Point current;
  Point start;
  // Starts a polyline at the current point if the last one is empty, so drawing without a move
  // still has a first point.
  auto open = [&]() -> std::vector<Point>& {
    if (polylines.empty() || polylines.back().empty()) {
      if (polylines.empty()) polylines.emplace_back();
      polylines.back().push_back(current);
    }
    return polylines.back();
  };
  for (const PathEl& element : elements) {
    std::visit(
        [&](const auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, MoveTo>) {
            if (!polylines.empty() && !polylines.back().empty()) polylines.emplace_back();
            start = current = e.p;
          } else if constexpr (std::is_same_v<E, LineTo>) {
            open().push_back(e.p);
            current = e.p;
          } else if constexpr (std::is_same_v<E, QuadTo>) {
            auto& line = open();
            const Point p0 = current;
            const int n = pieces_for(distance(p0, e.p1) + distance(e.p1, e.p2));
            for (int i = 1; i <= n; ++i) {
              const double t = static_cast<double>(i) / n;
              line.push_back(lerp(lerp(p0, e.p1, t), lerp(e.p1, e.p2, t), t));
            }
            current = e.p2;
          } else if constexpr (std::is_same_v<E, CurveTo>) {
            auto& line = open();
            const Point p0 = current;
            const int n =
                pieces_for(distance(p0, e.p1) + distance(e.p1, e.p2) + distance(e.p2, e.p3));
            for (int i = 1; i <= n; ++i) {
              const double t = static_cast<double>(i) / n;
              const Point a = lerp(p0, e.p1, t);
              const Point b = lerp(e.p1, e.p2, t);
              const Point c = lerp(e.p2, e.p3, t);
              line.push_back(lerp(lerp(a, b, t), lerp(b, c, t), t));
            }
            current = e.p3;
          } else {
            // Closing leaves an empty polyline behind, so drawing that follows without a move
            // begins a new one at the start point.
            if (!polylines.empty() && polylines.back().size() > 1) {
              polylines.back().push_back(start);
              polylines.emplace_back();
            }
            current = start;
          }
        },
        element);
  }
  return polylines;
}

}  // namespace

bool dash_pattern_applies(std::span<const double> pattern) {
  double total = 0.0;
  for (double d : pattern) {
    if (!std::isfinite(d) || d < 0.0) return false;
    total += d;
  }
  // Finite entries can still add up to infinity.
  return !pattern.empty() && std::isfinite(total) && total > 0.0;
}

std::vector<PathEl> dash(std::span<const PathEl> elements, std::span<const double> pattern,
                         double offset) {
  std::vector<PathEl> out;
  // An odd pattern repeats twice over, so that on and off alternate as SVG has it.
  std::vector<double> dashes(pattern.begin(), pattern.end());
  if (dashes.size() % 2 == 1) dashes.insert(dashes.end(), pattern.begin(), pattern.end());
  double total = 0.0;
  for (double d : dashes) total += d;
  // fmod keeps the sign of the offset: for pattern 4 2 and offset -1 the phase becomes -1 + 6 = 5,
  // which skips the dash and starts 1 into the gap.
  double phase = std::isfinite(offset) ? std::fmod(offset, total) : 0.0;
  if (phase < 0.0) phase += total;

  // Steps are bounded too: dashes far shorter than the path's precision cut nothing.
  std::size_t steps = 0;
  for (const std::vector<Point>& line : flatten(elements)) {
    if (line.size() < 2) continue;
    std::size_t index = 0;
    double left = dashes[0];
    double skip = phase;
    for (std::size_t guard = 0; skip > 0.0 && guard < 4 * kMaxOutput; ++guard) {
      if (skip >= left) {
        skip -= left;
        index = (index + 1) % dashes.size();
        left = dashes[index];
      } else {
        left -= skip;
        skip = 0.0;
      }
    }
    bool pen_down = false;
    for (std::size_t i = 1; i < line.size(); ++i) {
      Point a = line[i - 1];
      const Point b = line[i];
      double length = distance(a, b);
      if (!std::isfinite(length)) break;
      while (length > 0.0) {
        if (out.size() >= kMaxOutput || ++steps > 4 * kMaxOutput) return out;
        const double take = std::min(left, length);
        const Point end = lerp(a, b, take / length);
        if (index % 2 == 0 && take > 0.0) {
          // The pen stays down across vertices, so a dash that turns a corner is one connected
          // piece.
          if (!pen_down) out.push_back(MoveTo{a});
          out.push_back(LineTo{end});
          pen_down = true;
        }
        length -= take;
        left -= take;
        a = end;
        // When take equals left the subtraction gives exactly 0, so the entry ends here; a zero
        // entry passes without using up length.
        if (left <= 0.0) {
          index = (index + 1) % dashes.size();
          left = dashes[index];
          pen_down = false;
        }
      }
    }
  }
  return out;
}

}  // namespace dravel_scene
