// What a shape is painted with: a solid colour, a gradient or an image. Colours are sRGB
// with straight alpha; images share their pixels and carry a process-unique identity, so a
// renderer can cache them and a scene can name them without copying. Plain values; an
// image's pixels are immutable and safe to share between threads.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <variant>
#include <vector>

#include "dravel_scene/affine.h"

namespace dravel_scene {

// Red, green, blue and alpha from 0 to 1, sRGB-encoded, alpha not premultiplied.
struct Color {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;

  static constexpr Color rgba(float r, float g, float b, float a) { return {r, g, b, a}; }
  static constexpr Color rgb8(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return {r / 255.0f, g / 255.0f, b / 255.0f, 1.0f};
  }
  static constexpr Color from_array(std::array<float, 4> c) { return {c[0], c[1], c[2], c[3]}; }
  constexpr std::array<float, 4> to_array() const { return {r, g, b, a}; }
  constexpr Color with_alpha(float alpha) const { return {r, g, b, alpha}; }
  constexpr Color multiply_alpha(float factor) const { return {r, g, b, a * factor}; }
  // "Visible" in the toolkit's sense: some alpha.
  constexpr bool visible() const { return a > 0.0f; }

  friend bool operator==(const Color&, const Color&) = default;
};

// How a gradient or an image continues outside its own extent. Codes are stored.
enum class Extend : std::uint8_t { Pad = 0, Repeat = 1, Reflect = 2 };

// The colour space gradient stops are interpolated in. Codes are stored.
enum class ColorSpace : std::uint8_t {
  Srgb = 0,
  LinearSrgb = 1,
  Lab = 2,
  Lch = 3,
  Hsl = 4,
  Hwb = 5,
  Oklab = 6,
  Oklch = 7,
  DisplayP3 = 8,
  XyzD65 = 9,
};

// Which way round the hue goes in the cylindrical spaces (Lch, Hsl, Hwb, Oklch), as CSS
// names them. Codes are stored.
enum class HueDirection : std::uint8_t { Shorter = 0, Longer = 1, Increasing = 2, Decreasing = 3 };

struct ColorStop {
  float offset = 0.0f;
  Color color;
  friend bool operator==(const ColorStop&, const ColorStop&) = default;
};

struct LinearGeometry {
  Point start;
  Point end;
  friend bool operator==(const LinearGeometry&, const LinearGeometry&) = default;
};
// Two circles; a simple radial gradient has the same centre twice and start radius 0.
struct RadialGeometry {
  Point start_centre;
  float start_radius = 0.0f;
  Point end_centre;
  float end_radius = 0.0f;
  friend bool operator==(const RadialGeometry&, const RadialGeometry&) = default;
};
// Angles in radians, clockwise on screen from the positive x axis.
struct SweepGeometry {
  Point centre;
  float start_angle = 0.0f;
  float end_angle = 0.0f;
  friend bool operator==(const SweepGeometry&, const SweepGeometry&) = default;
};

struct Gradient {
  std::variant<LinearGeometry, RadialGeometry, SweepGeometry> geometry;
  Extend extend = Extend::Pad;
  ColorSpace interpolation = ColorSpace::Srgb;
  HueDirection hue = HueDirection::Shorter;
  std::vector<ColorStop> stops;

  static Gradient linear(Point start, Point end) { return {LinearGeometry{start, end}}; }
  static Gradient radial(Point centre, float radius) {
    return {RadialGeometry{centre, 0.0f, centre, radius}};
  }
  static Gradient two_point_radial(Point c0, float r0, Point c1, float r1) {
    return {RadialGeometry{c0, r0, c1, r1}};
  }
  static Gradient sweep(Point centre, float start_angle, float end_angle) {
    return {SweepGeometry{centre, start_angle, end_angle}};
  }
  Gradient&& with_stops(std::vector<ColorStop> s) && {
    stops = std::move(s);
    return std::move(*this);
  }
  Gradient&& with_extend(Extend e) && {
    extend = e;
    return std::move(*this);
  }
  Gradient&& with_interpolation(ColorSpace space,
                                HueDirection direction = HueDirection::Shorter) && {
    interpolation = space;
    hue = direction;
    return std::move(*this);
  }

  friend bool operator==(const Gradient&, const Gradient&) = default;
};

// Bytes shared by reference count, with an identity no other blob of the process has.
// Copies share both the bytes and the identity.
class Blob {
 public:
  Blob();  // empty bytes, an identity of its own
  explicit Blob(std::vector<std::uint8_t> bytes);
  explicit Blob(std::shared_ptr<const std::vector<std::uint8_t>> bytes);

  // New bytes under this blob's identity: a renderer that has the old ones must be told to
  // take them again, and nothing that names the blob changes.
  Blob replaced(std::vector<std::uint8_t> bytes) const;

  std::span<const std::uint8_t> data() const { return *bytes_; }
  std::uint64_t id() const { return id_; }

  // Same identity: the same bytes, whatever they hold.
  friend bool operator==(const Blob& a, const Blob& b) { return a.id_ == b.id_; }

 private:
  Blob(std::shared_ptr<const std::vector<std::uint8_t>> bytes, std::uint64_t id)
      : bytes_(std::move(bytes)), id_(id) {}

  std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
  std::uint64_t id_;
};

// Codes are stored.
enum class ImageFormat : std::uint8_t { Rgba8 = 0, Bgra8 = 1 };
enum class ImageAlphaType : std::uint8_t { Alpha = 0, AlphaPremultiplied = 1 };
// The sampling: nearest, bilinear, or bilinear with mipmaps.
enum class ImageQuality : std::uint8_t { Low = 0, Medium = 1, High = 2 };

// Pixels, row by row without padding, four bytes each.
struct ImageData {
  Blob pixels;
  ImageFormat format = ImageFormat::Rgba8;
  ImageAlphaType alpha_type = ImageAlphaType::Alpha;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const ImageData&, const ImageData&) = default;
};

struct ImageBrush {
  ImageData image;
  Extend x_extend = Extend::Pad;
  Extend y_extend = Extend::Pad;
  ImageQuality quality = ImageQuality::Medium;
  float alpha = 1.0f;

  ImageBrush() = default;
  explicit ImageBrush(ImageData data) : image(std::move(data)) {}
  friend bool operator==(const ImageBrush&, const ImageBrush&) = default;
};

using Brush = std::variant<Color, Gradient, ImageBrush>;

}  // namespace dravel_scene
