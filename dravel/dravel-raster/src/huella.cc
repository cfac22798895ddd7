/*
 * Feeds the parts of a scene encoding, in a fixed order, to a seeded XXH3 hasher and returns the
 * digest. One entry point yields a single value for the whole encoding, another a value for each
 * of six streams, each with a hasher of its own; both share the helpers that break structs into
 * 64-bit values. Lists are led by their counts and variants by a tag, except where a list has a
 * hasher to itself. Changing the order or number of values fed changes the fingerprints.
 */
#include "dravel_raster/huella.h"

#include <bit>
#include <cstring>
#include <variant>

namespace dravel_raster::huella {

using namespace dravel_scene;

Hasher::Hasher() {
  // A state on the stack is reset from a known one: the seeded reset reads the seed it held
  // before to decide whether to derive its secret again.
  XXH3_INITSTATE(&state_);
  XXH3_64bits_reset_withSeed(&state_, kSemilla);
}

// The bits count, not the numeric value: 1.0f goes in as 0x3f800000, and 0.0 and -0.0 give
// different fingerprints.
void Hasher::f32(float value) { u64(std::bit_cast<std::uint32_t>(value)); }
void Hasher::f64(double value) { u64(std::bit_cast<std::uint64_t>(value)); }

void Hasher::flush() {
  XXH3_64bits_update(&state_, buffer_.data(), used_ * sizeof(std::uint64_t));
  used_ = 0;
}

// Up to 64 values may still wait in the buffer, so they have to reach the state before the digest
// is taken.
std::uint64_t Hasher::finish() {
  flush();
  return XXH3_64bits_digest(&state_);
}

namespace {

// Feeds no count, so a caller that puts more into the same hasher must feed one first.
template <typename T>
void cada(const std::vector<T>& values, Hasher& hasher) {
  for (const T& value : values) hasher.u64(value);
}

// The count keeps neighbouring lists apart: {1, 2}, {3} goes in as 2 1 2 1 3 and {1}, {2, 3} as 1
// 1 2 2 3, while the bare values would be 1 2 3 both times.
template <typename T>
void con_largo(const std::vector<T>& values, Hasher& hasher) {
  hasher.u64(values.size());
  cada(values, hasher);
}

void hash_color(const Color& color, Hasher& hasher) {
  hasher.f32(color.r);
  hasher.f32(color.g);
  hasher.f32(color.b);
  hasher.f32(color.a);
}

// The flag goes first, so an absent transform (a lone 0) differs from a present one (1 and then
// its floats).
void hash_optional(const std::optional<Transform>& transform, Hasher& hasher) {
  hasher.u64(transform.has_value());
  if (transform) hash_transform(*transform, hasher);
}

// The leading 0 for a fill and 1 for a stroke tell the two apart even when the numbers after it
// agree.
void hash_style(const GlyphStyle& style, Hasher& hasher) {
  if (const Fill* fill = std::get_if<Fill>(&style)) {
    hasher.u64(0);
    hasher.u64(static_cast<std::uint8_t>(*fill));
    return;
  }
  const Stroke& stroke = std::get<Stroke>(style);
  hasher.u64(1);
  hasher.f64(stroke.width);
  hasher.u64(static_cast<std::uint8_t>(stroke.join));
  hasher.u64(static_cast<std::uint8_t>(stroke.start_cap));
  hasher.u64(static_cast<std::uint8_t>(stroke.end_cap));
  hasher.f64(stroke.miter_limit);
  hasher.u64(stroke.dash_pattern.size());
  for (double dash : stroke.dash_pattern) hasher.f64(dash);
  hasher.f64(stroke.dash_offset);
}

void hash_offsets(const StreamOffsets& o, Hasher& hasher) {
  for (std::uint32_t value :
       {o.path_tags, o.path_data, o.draw_tags, o.draw_data, o.transforms, o.styles})
    hasher.u64(value);
}

// Like cada, this feeds no count: huella_escena does so beforehand, and huella_por_tramo gives the
// transforms their own hasher.
void hash_transforms(const std::vector<Transform>& transforms, Hasher& hasher) {
  for (const Transform& transform : transforms) hash_transform(transform, hasher);
}

}  // namespace

void hash_transform(const Transform& transform, Hasher& hasher) {
  for (float value : transform.m) hasher.f32(value);
}

// Each patch starts with a tag, 0, 1 or 2. A new patch kind needs its own branch and tag, because
// the last branch takes whatever is left for an image and std::get throws if it is not one.
void hash_resources(const Resources& r, Hasher& hasher) {
  hasher.u64(r.patches.size());
  for (const Patch& patch : r.patches) {
    if (const auto* ramp = std::get_if<RampPatch>(&patch)) {
      hasher.u64(0);
      hasher.u64(ramp->draw_data_offset);
      hasher.u64(ramp->stops_begin);
      hasher.u64(ramp->stops_end);
      hasher.u64(static_cast<std::uint8_t>(ramp->extend));
    } else if (const auto* run = std::get_if<GlyphRunPatch>(&patch)) {
      hasher.u64(1);
      hasher.u64(run->index);
    } else {
      const auto& image = std::get<ImagePatch>(patch);
      hasher.u64(2);
      hasher.u64(image.draw_data_offset);
      hasher.u64(image.image.pixels.id());
      hasher.u64(static_cast<std::uint8_t>(image.image.format));
      hasher.u64(static_cast<std::uint8_t>(image.image.alpha_type));
      hasher.u64(image.image.width);
      hasher.u64(image.image.height);
    }
  }
  hasher.u64(r.color_stops.size());
  for (const ColorStop& stop : r.color_stops) {
    hasher.f32(stop.offset);
    hash_color(stop.color, hasher);
  }
  hasher.u64(r.glyphs.size());
  for (const Glyph& glyph : r.glyphs) {
    hasher.u64(glyph.id);
    hasher.f32(glyph.x);
    hasher.f32(glyph.y);
  }
  hasher.u64(r.glyph_runs.size());
  for (const EncodedGlyphRun& run : r.glyph_runs) {
    hasher.u64(run.glyphs_begin);
    hasher.u64(run.glyphs_end);
    hash_transform(run.transform, hasher);
    hash_optional(run.glyph_transform, hasher);
    hash_optional(run.brush_transform, hasher);
    hasher.f32(run.font_size);
    // A run without font data feeds 0, so the fields after it keep their places.
    hasher.u64(run.font.data ? run.font.data->id() : 0);
    hasher.u64(run.font.index);
    hasher.u64(run.hint);
    hasher.u64(run.embolden);
    hash_style(run.style, hasher);
    hasher.u64(run.coords_begin);
    hasher.u64(run.coords_end);
    hash_offsets(run.stream_offsets, hasher);
  }
  hasher.u64(r.normalized_coords.size());
  // Converted to uint16_t first, so that -1 goes in as 65535 and is not sign-extended to 64 bits.
  for (std::int16_t coord : r.normalized_coords) hasher.u64(static_cast<std::uint16_t>(coord));
}

// The returned optional always holds a value here.
std::optional<std::uint64_t> huella_escena(const Encoding& e) {
  Hasher hasher;
  con_largo(e.path_tags, hasher);
  con_largo(e.path_data, hasher);
  con_largo(e.draw_tags, hasher);
  con_largo(e.draw_data, hasher);
  hasher.u64(e.transforms.size());
  hash_transforms(e.transforms, hasher);
  hasher.u64(e.styles.size());
  for (const Style& style : e.styles) {
    hasher.u64(style.flags);
    hasher.u64(style.line_width);
  }
  hash_resources(e.resources, hasher);
  // Always these five scalars, so they need no count.
  for (std::uint32_t scalar : {e.n_paths, e.n_path_segments, e.n_clips, e.n_open_clips, e.flags})
    hasher.u64(scalar);
  return hasher.finish();
}

std::optional<std::uint64_t> huella_escena(const Scene& scene) {
  return huella_escena(scene.encoding());
}

// The first five streams need no length, as nothing follows them in their hashers. Styles and the
// closing scalars belong to none of the six, so two encodings can agree in all of these and still
// differ in huella_escena.
PorTramo huella_por_tramo(const Encoding& e) {
  Hasher path_tags, path_data, draw_tags, draw_data, transforms, resources;
  cada(e.path_tags, path_tags);
  cada(e.path_data, path_data);
  cada(e.draw_tags, draw_tags);
  cada(e.draw_data, draw_data);
  hash_transforms(e.transforms, transforms);
  hash_resources(e.resources, resources);
  return {{{"path_tags", path_tags.finish()},
           {"path_data", path_data.finish()},
           {"draw_tags", draw_tags.finish()},
           {"draw_data", draw_data.finish()},
           {"transforms", transforms.finish()},
           {"resources", resources.finish()}}};
}

PorTramo huella_por_tramo(const Scene& scene) { return huella_por_tramo(scene.encoding()); }

std::vector<float> coords_de_paths(const Scene& scene) {
  const auto& words = scene.encoding().path_data;
  std::vector<float> out(words.size());
  // Reinterprets the bits without converting the number: the word 0x41200000 reads as 10.0.
  for (std::size_t i = 0; i < words.size(); ++i) out[i] = std::bit_cast<float>(words[i]);
  return out;
}

}  // namespace dravel_raster::huella
