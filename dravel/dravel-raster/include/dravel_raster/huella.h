// Scene fingerprints: a scene reduced to a 64-bit value, so that an unchanged scene can be
// told from a changed one without comparing the scenes. Every value is fed to XXH3 from one
// fixed seed as an unsigned 64-bit integer (bytes and words zero-extended, floats by their
// bits), each stream preceded by its length, so equal scenes give equal fingerprints in
// every run. Images and fonts take part by the identities of their data, never by their
// bytes: new pixels under one identity leave the fingerprint as it was. Fingerprints are
// compared within the process only. Plain functions, safe from any thread.
#pragma once

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "dravel_scene/encoding.h"
#include "dravel_scene/scene.h"

namespace dravel_raster::huella {

// The seed of every fingerprint.
inline constexpr std::uint64_t kSemilla = 0x6472'6176'656c'3134;  // "dravel14"

// A streaming XXH3 hasher started from the fixed seed, fed 64-bit values through a small
// buffer so that a fingerprint allocates nothing.
class Hasher {
 public:
  Hasher();
  void u64(std::uint64_t value) {
    if (used_ == buffer_.size()) flush();
    buffer_[used_++] = value;
  }
  void f32(float value);
  void f64(double value);
  std::uint64_t finish();

 private:
  void flush();
  XXH3_state_t state_;
  std::array<std::uint64_t, 64> buffer_;
  std::size_t used_ = 0;
};

std::optional<std::uint64_t> huella_escena(const dravel_scene::Scene& scene);
std::optional<std::uint64_t> huella_escena(const dravel_scene::Encoding& encoding);

// The six streams' own fingerprints, in the order "path_tags", "path_data", "draw_tags",
// "draw_data", "transforms", "resources".
using PorTramo = std::array<std::pair<std::string_view, std::uint64_t>, 6>;
PorTramo huella_por_tramo(const dravel_scene::Scene& scene);
PorTramo huella_por_tramo(const dravel_scene::Encoding& encoding);

// The path-data words read as floats.
std::vector<float> coords_de_paths(const dravel_scene::Scene& scene);

void hash_resources(const dravel_scene::Resources& resources, Hasher& hasher);
void hash_transform(const dravel_scene::Transform& transform, Hasher& hasher);

}  // namespace dravel_raster::huella
