/*
 * Holds the easing curves and the view setters that create optional parts on first use, and counts
 * a tree's views.
 */
#include "dravel_compositor/view.h"

#include <algorithm>
#include <cmath>

namespace dravel_compositor {

float settled_curve(float t) { return t; }

float ease_out_cubic(float t) {
  // At t = 0.5 the rest is 0.5 and the result 1 - 0.125 = 0.875; t outside 0 to 1 gives the end
  // values.
  const float rest = 1.0f - std::clamp(t, 0.0f, 1.0f);
  return 1.0f - rest * rest * rest;
}

ViewRare& ViewNode::raro() {
  if (!rare) rare = std::make_unique<ViewRare>();
  return *rare;
}

void ViewNode::set_text(std::string content, float size, Color colour) {
  // A fresh spec, so fields set on an earlier text do not carry over.
  TextSpec fresh;
  fresh.content = std::move(content);
  fresh.size = size;
  fresh.colour = colour;
  text = std::move(fresh);
}

SemanticsSpec& ViewNode::semantics_mut() {
  if (!semantics) semantics.emplace();
  return *semantics;
}

void ViewNode::set_backdrop_blur(float sigma) {
  // Written so that a NaN gives 0 as well.
  raro().backdrop_blur = sigma > 0.0f ? sigma : 0.0f;
}

void censo_rec(const ViewNode& view, Census& census) {
  census.views += 1;
  if (view.rare) census.rares += 1;
  for (const ViewNode& child : view.children) censo_rec(child, census);
}

}  // namespace dravel_compositor
