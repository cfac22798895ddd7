/*
 * Answers the layout engine when it asks how large a node wants to be. The callable object looks
 * the node up among the mounted texts first, which the typesetter lays out, and then, if told to
 * use them, among the intrinsic sizes; a node found in neither measures zero by zero. Both maps
 * are keyed by layout id, so they must come from mounting the same tree that is being computed.
 */
#include "dravel_compositor/render/medicion.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dravel_compositor::render::medicion {

std::pair<float, float> measure_text_node(dravel_text::Typesetter& typesetter,
                                          const TextMeasure& text, std::optional<float> known_width,
                                          AvailableSpace available_width) {
  std::optional<float> max_width;
  // The limit stays empty for unwrapped text and for a max-content question, and the full width is
  // then reported below.
  if (!text.no_wrap) {
    // The extra pixel keeps a line from wrapping when the settled width is a fraction short of it:
    // a known 99.6 still admits a line of 100.
    if (known_width)
      max_width = *known_width + 1.0f;
    else if (available_width.kind == AvailableSpace::Kind::Definite)
      max_width = available_width.value;
    else if (available_width.kind == AvailableSpace::Kind::MinContent)
      max_width = 0.0f;
  }
  const std::optional<std::string_view> family =
      text.family ? std::optional<std::string_view>(*text.family) : std::nullopt;

  dravel_text::Layout layout = [&] {
    if (text.spans && !text.spans->empty())
      return typesetter.layout_spans(text.content, text.size, {0.0f, 0.0f, 0.0f, 1.0f}, text.weight,
                                     text.line_height, text.italic, family, text.underline,
                                     text.strikethrough, *text.spans, max_width, text.align);
    std::optional<uint32_t> max_lines;
    // The line limit saturates, because a plain cast would wrap: 4294967297 would turn into a
    // limit of 1.
    if (text.max_lines)
      max_lines = static_cast<uint32_t>(
          std::min<size_t>(*text.max_lines, std::numeric_limits<uint32_t>::max()));
    return typesetter.layout_clamped(text.content, text.size, max_width, text.align,
                                     text.line_height, text.italic, family, text.weight, max_lines,
                                     text.ellipsis, text.underline, text.strikethrough,
                                     text.letter_spacing, text.word_spacing, text.break_anywhere,
                                     text.features, text.variations, text.stretch);
  }();
  const float width = max_width ? layout.width() : layout.full_width();
  return {width, layout.height()};
}

dravel_flex::Size<float> measure_intrinsic(IntrinsicSize size,
                                           dravel_flex::Size<std::optional<float>> known,
                                           dravel_flex::Size<AvailableSpace> available) {
  const float w0 = std::max(size.width, 0.0f);
  float width = 0.0f;
  switch (available.width.kind) {
    case AvailableSpace::Kind::MinContent:
      width = 0.0f;
      break;
    case AvailableSpace::Kind::MaxContent:
      width = w0;
      break;
    case AvailableSpace::Kind::Definite: {
      const float a = available.width.value;
      // The offered width wins a comparison with a NaN.
      width = std::isnan(a) || std::isnan(w0) ? a : std::min(a, w0);
      width = std::max(width, 0.0f);
      break;
    }
  }
  // A known width replaces the computed one before the height is derived, so the proportions
  // follow it. A known height does not feed back into the width.
  if (known.width) width = *known.width;

  float height;
  if (known.height) {
    height = *known.height;
  } else {
    const float h0 = std::max(size.height, 0.0f);
    // A 200 by 100 size offered a width of 50 gets 100 / 200 * 50 = 25 in height. If either side
    // is 0 there is no ratio to keep, and the height is used as it is.
    height = w0 > 0.0f && h0 > 0.0f ? h0 / w0 * width : h0;
  }
  return {width, height};
}

dravel_flex::Size<float> MeasureNodes::operator()(dravel_flex::Size<std::optional<float>> known,
                                                  dravel_flex::Size<AvailableSpace> available,
                                                  LayoutNodeId node) const {
  if (auto text = mounted_.text_measures.find(node); text != mounted_.text_measures.end()) {
    const auto [width, height] =
        measure_text_node(typesetter_, text->second, known.width, available.width);
    return {width, height};
  }
  if (intrinsic_ == Intrinsic::Use) {
    if (auto size = mounted_.intrinsic.find(node); size != mounted_.intrinsic.end())
      return measure_intrinsic(size->second, known, available);
  }
  return {0.0f, 0.0f};
}

}  // namespace dravel_compositor::render::medicion
