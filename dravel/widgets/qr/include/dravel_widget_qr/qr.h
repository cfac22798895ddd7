// The QR widget: the modules of an already encoded QR symbol drawn as black squares on a
// white square, centred in the node's rectangle. It knows nothing of QR encoding: it takes a
// row-major list of modules (true is dark) and the symbol's width in modules.
//
// The colours are fixed, not the theme's: a code must scan whatever the theme.
//
// Thread-safety: builds a view on the calling thread; the painter reads only its own copy of
// the modules.
#pragma once

#include <dravel_compositor/view.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace dravel_widget_qr {

// What the painter owns, shared between clones of the view.
struct QrModules {
  std::vector<bool> modules;  // row r, column c is entry r · width + c
  size_t width = 0;           // modules per side
  size_t quiet = 0;           // the light border, in modules
};

// Draws the symbol in the largest square that fits `rect`, centred along the longer side:
// the white square, then one black rectangle per dark module. Modules are whole pixels on
// whole pixels when the square gives each at least one (the symbol centred, its quiet zone
// taking what is left); smaller ones keep their exact size and reach half a pixel into their
// right and bottom neighbours, so that no light seam shows after antialiasing. Nothing at
// all when the width is 0 or the modules are fewer than width².
void paint_qr(dravel_compositor::Scene& scene, dravel_compositor::PaintRect rect,
              const QrModules& symbol);

// The fewest device pixels per module that a screenshot or a camera reads reliably.
inline constexpr float kMinPixelsPerModule = 3.0f;

// The side a symbol of `width` modules with a `quiet` border is drawn at: `size` when that
// gives every module at least `kMinPixelsPerModule` device pixels at `scale` device pixels
// per logical pixel, else the smallest whole logical size that does.
float qr_side(size_t width, size_t quiet, float size, float scale = 1.0f);

namespace detail {
void make_qr_view(dravel_compositor::ViewNode& view, size_t width, const std::vector<bool>& modules,
                  float size, size_t quiet);
}

// A view as wide as its parent and `qr_side(width, quiet, size)` pixels high (`size` unless
// the symbol needs more to be read) that never shrinks, with the role of an image, drawing
// the symbol. The modules are copied.
template <typename Msg>
dravel_compositor::View<Msg> qr_view_ext(size_t width, const std::vector<bool>& modules, float size,
                                         size_t quiet) {
  dravel_compositor::View<Msg> view;
  detail::make_qr_view(view, width, modules, size, quiet);
  return view;
}

}  // namespace dravel_widget_qr
