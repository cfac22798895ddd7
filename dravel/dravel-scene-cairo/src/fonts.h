// The renderer's font faces: FreeType faces of its own, made from the glyph runs' font
// bytes (never the faces the shaper uses), wrapped as cairo-ft faces, and the scaled fonts
// drawn with them. Kept by identity (font data, face index, synthetic bold, variation
// coordinates) from frame to frame; entries not used for a while are let go.
//
// Thread-safety: used by one thread at a time. The scaled fonts it hands out may be drawn
// from any thread while the cache holds them (until `end_frame` lets them go): each is the
// very font a context drawing into an image surface at the run's transform resolves to, so a
// band thread finds it in Cairo's font map and never makes, resurrects or lets go a scaled
// font of its own. (Cairo 1.16 drops a font's last reference outside its font map's lock: a
// font one thread lets go while another takes it up again aborts the process.) A FreeType
// face is made and let go under its library's lock, since Cairo may let a face go on
// whichever thread drops the last font drawn with it.
#pragma once

#include <cairo.h>
#include <dravel_scene/encoding.h>

#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

namespace dravel_scene_cairo {

class FontCache {
 public:
  FontCache();
  ~FontCache();
  FontCache(const FontCache&) = delete;
  FontCache& operator=(const FontCache&) = delete;

  // The scaled font of a run drawn under `ctm` (only its linear part counts); `font_matrix`
  // maps the em square to the run's space. Null when the font bytes do not load.
  cairo_scaled_font_t* scaled_font(const dravel_scene::EncodedGlyphRun& run,
                                   std::span<const std::int16_t> coords,
                                   const cairo_matrix_t& font_matrix, const cairo_matrix_t& ctm);

  // Lets go of what the last `keep_frames` frames did not use.
  void end_frame(std::uint64_t frame, std::uint64_t keep_frames);
  std::size_t faces() const { return faces_.size(); }

 private:
  struct Library;
  struct FaceHolder;
  struct FaceKey {
    std::uint64_t data_id = 0;
    std::uint32_t index = 0;
    bool embolden = false;
    std::vector<std::int16_t> coords;
    auto operator<=>(const FaceKey&) const = default;
  };
  struct Face {
    cairo_font_face_t* face = nullptr;  // null: the bytes did not load
    std::shared_ptr<const dravel_shape::FontData> data;
    std::vector<char> variations;  // "wght=650,…" for the font options, NUL-terminated
    std::uint64_t last_used = 0;
  };
  struct ScaledKey {
    cairo_font_face_t* face = nullptr;
    std::array<double, 4> font_matrix{};
    std::array<double, 4> ctm{};
    bool hint = false;
    auto operator<=>(const ScaledKey&) const = default;
  };
  struct Scaled {
    cairo_scaled_font_t* font = nullptr;
    std::uint64_t last_used = 0;
  };

  Face& face(const dravel_scene::EncodedGlyphRun& run, std::span<const std::int16_t> coords);

  std::shared_ptr<Library> library_;
  // An image surface's font options, which every scaled font starts from.
  cairo_font_options_t* surface_options_ = nullptr;
  std::map<FaceKey, Face> faces_;
  std::map<ScaledKey, Scaled> scaled_;
  std::uint64_t frame_ = 0;
};

}  // namespace dravel_scene_cairo
