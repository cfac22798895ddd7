#include "fonts.h"

#include <cairo-ft.h>
#include <fmt/format.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H

#include <mutex>
#include <string>

namespace dravel_scene_cairo {

// The FreeType library lives as long as the last face made with it: Cairo may keep a face
// (in its cache of recently used fonts) after the renderer has gone. FreeType makes and lets
// go the faces of one library one at a time: `faces` is held around both.
struct FontCache::Library {
  FT_Library library = nullptr;
  std::mutex faces;
  Library() {
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
  }
  ~Library() {
    if (library) FT_Done_FreeType(library);
  }
};

// What a cairo-ft face needs kept alive: the FreeType face and the bytes under it. Cairo lets
// it go with the face, on the thread that drops the face's last font.
struct FontCache::FaceHolder {
  std::shared_ptr<Library> library;
  FT_Face face = nullptr;
  std::shared_ptr<const dravel_shape::FontData> data;
  ~FaceHolder() {
    if (!face) return;
    std::lock_guard lock(library->faces);
    FT_Done_Face(face);
  }
};

namespace {

const cairo_user_data_key_t kHolderKey{};

// Sets the face to the run's normalised coordinates and gives them in design units, as the
// font options name them, so that cairo-ft keeps them.
std::string apply_coords(FT_Library library, FT_Face face, std::span<const std::int16_t> coords) {
  if (coords.empty() || !FT_HAS_MULTIPLE_MASTERS(face)) return {};
  FT_MM_Var* mm = nullptr;
  if (FT_Get_MM_Var(face, &mm) != 0) return {};
  std::string text;
  std::vector<FT_Fixed> blend(mm->num_axis, 0);
  for (std::size_t i = 0; i < blend.size() && i < coords.size(); ++i) {
    blend[i] = static_cast<FT_Fixed>(coords[i]) * 4;  // 2.14 to 16.16
  }
  std::vector<FT_Fixed> design(mm->num_axis, 0);
  if (FT_Set_Var_Blend_Coordinates(face, mm->num_axis, blend.data()) == 0 &&
      FT_Get_Var_Design_Coordinates(face, mm->num_axis, design.data()) == 0) {
    for (FT_UInt i = 0; i < mm->num_axis; ++i) {
      const FT_ULong tag = mm->axis[i].tag;
      text += fmt::format("{}{}{}{}{}={}", i == 0 ? "" : ",", static_cast<char>(tag >> 24),
                          static_cast<char>(tag >> 16), static_cast<char>(tag >> 8),
                          static_cast<char>(tag), static_cast<double>(design[i]) / 65536.0);
    }
  }
  FT_Done_MM_Var(library, mm);
  return text;
}

}  // namespace

FontCache::FontCache()
    : library_(std::make_shared<Library>()), surface_options_(cairo_font_options_create()) {
  // A context merges the options of the surface it draws into with those of the font it is
  // given, and draws with the font of the merged options: the cache's fonts carry them.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_surface_get_font_options(surface, surface_options_);
  cairo_surface_destroy(surface);
}

FontCache::~FontCache() {
  for (auto& [key, scaled] : scaled_) cairo_scaled_font_destroy(scaled.font);
  for (auto& [key, face] : faces_) {
    if (face.face) cairo_font_face_destroy(face.face);
  }
  cairo_font_options_destroy(surface_options_);
}

FontCache::Face& FontCache::face(const dravel_scene::EncodedGlyphRun& run,
                                 std::span<const std::int16_t> coords) {
  FaceKey key{run.font.data ? run.font.data->id() : 0, run.font.index, run.embolden,
              std::vector<std::int16_t>(coords.begin(), coords.end())};
  auto [it, inserted] = faces_.try_emplace(std::move(key));
  Face& entry = it->second;
  entry.last_used = frame_;
  if (!inserted || !run.font.data || !library_->library) return entry;
  const auto bytes = run.font.data->bytes();
  auto holder = std::make_unique<FaceHolder>();
  holder->library = library_;
  holder->data = run.font.data;
  std::string variations;
  {
    std::lock_guard lock(library_->faces);
    if (FT_New_Memory_Face(library_->library, bytes.data(), static_cast<FT_Long>(bytes.size()),
                           static_cast<FT_Long>(run.font.index), &holder->face) != 0) {
      holder->face = nullptr;
      return entry;
    }
    variations = apply_coords(library_->library, holder->face, coords);
  }
  entry.variations.assign(variations.begin(), variations.end());
  entry.variations.push_back('\0');
  cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(holder->face, 0);
  if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(face);
    return entry;
  }
  FaceHolder* raw = holder.release();
  if (cairo_font_face_set_user_data(face, &kHolderKey, raw, [](void* p) {
        delete static_cast<FaceHolder*>(p);
      }) != CAIRO_STATUS_SUCCESS) {
    delete raw;
    cairo_font_face_destroy(face);
    return entry;
  }
  if (run.embolden) cairo_ft_font_face_set_synthesize(face, CAIRO_FT_SYNTHESIZE_BOLD);
  entry.face = face;
  entry.data = run.font.data;
  return entry;
}

cairo_scaled_font_t* FontCache::scaled_font(const dravel_scene::EncodedGlyphRun& run,
                                            std::span<const std::int16_t> coords,
                                            const cairo_matrix_t& font_matrix,
                                            const cairo_matrix_t& ctm) {
  Face& f = face(run, coords);
  if (!f.face) return nullptr;
  ScaledKey key{f.face,
                {font_matrix.xx, font_matrix.yx, font_matrix.xy, font_matrix.yy},
                {ctm.xx, ctm.yx, ctm.xy, ctm.yy},
                run.hint};
  auto [it, inserted] = scaled_.try_emplace(key);
  it->second.last_used = frame_;
  if (!inserted) return it->second.font;
  cairo_font_options_t* options = cairo_font_options_copy(surface_options_);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options,
                                    run.hint ? CAIRO_HINT_STYLE_SLIGHT : CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  if (f.variations.size() > 1) cairo_font_options_set_variations(options, f.variations.data());
  cairo_matrix_t linear = ctm;
  linear.x0 = linear.y0 = 0.0;
  cairo_scaled_font_t* scaled = cairo_scaled_font_create(f.face, &font_matrix, &linear, options);
  cairo_font_options_destroy(options);
  if (cairo_scaled_font_status(scaled) != CAIRO_STATUS_SUCCESS) {
    cairo_scaled_font_destroy(scaled);
    scaled = nullptr;
  }
  it->second.font = scaled;
  return scaled;
}

void FontCache::end_frame(std::uint64_t frame, std::uint64_t keep_frames) {
  frame_ = frame + 1;
  for (auto it = scaled_.begin(); it != scaled_.end();) {
    if (frame - it->second.last_used >= keep_frames) {
      if (it->second.font) cairo_scaled_font_destroy(it->second.font);
      it = scaled_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = faces_.begin(); it != faces_.end();) {
    if (frame - it->second.last_used >= keep_frames) {
      if (it->second.face) cairo_font_face_destroy(it->second.face);
      it = faces_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace dravel_scene_cairo
