#include "css_style.h"

#include <charconv>
#include <map>
#include <vector>

namespace dravel_flex::testing {
// The helpers of this file alone: test files are compiled in batches, and an anonymous
// namespace would be shared by every file of the batch.
namespace AYLLU_ARCHIVO_PRUEBA {

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\n')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.remove_suffix(1);
  return text;
}

// Splits on spaces outside parentheses.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> result;
  int depth = 0;
  size_t start = std::string_view::npos;
  for (size_t i = 0; i <= text.size(); ++i) {
    char c = i < text.size() ? text[i] : ' ';
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ' ' && depth == 0) {
      if (start != std::string_view::npos) result.push_back(text.substr(start, i - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = i;
    }
  }
  return result;
}

bool number(std::string_view text, float& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

bool length(std::string_view text, Length& out) {
  float value = 0;
  if (text == "auto") {
    out = Length::automatic();
  } else if (text.ends_with("px") && number(text.substr(0, text.size() - 2), value)) {
    out = Length::px(value);
  } else if (text.ends_with("%") && number(text.substr(0, text.size() - 1), value)) {
    out = Length::percent(value / 100.0f);
  } else if (number(text, value) && value == 0) {
    out = Length::px(0);
  } else {
    return false;
  }
  return true;
}

bool edges(std::string_view text, Edges<Length>& out) {
  auto parts = words(text);
  std::vector<Length> values;
  for (auto part : parts) {
    Length value;
    if (!length(part, value)) return false;
    values.push_back(value);
  }
  switch (values.size()) {
    case 1:
      out = {values[0], values[0], values[0], values[0]};
      return true;
    case 2:
      out = {values[1], values[1], values[0], values[0]};
      return true;
    case 3:
      out = {values[1], values[1], values[0], values[2]};
      return true;
    case 4:
      out = {values[3], values[1], values[0], values[2]};
      return true;
  }
  return false;
}

bool align_items(std::string_view text, std::optional<AlignItems>& out) {
  static const std::map<std::string_view, AlignItems> names{
      {"start", AlignItems::Start},          {"end", AlignItems::End},
      {"flex-start", AlignItems::FlexStart}, {"flex-end", AlignItems::FlexEnd},
      {"center", AlignItems::Center},        {"baseline", AlignItems::Baseline},
      {"stretch", AlignItems::Stretch}};
  if (text == "normal" || text == "auto") {
    out.reset();
    return true;
  }
  auto found = names.find(text);
  if (found == names.end()) return false;
  out = found->second;
  return true;
}

bool align_content(std::string_view text, std::optional<AlignContent>& out) {
  static const std::map<std::string_view, AlignContent> names{
      {"start", AlignContent::Start},
      {"end", AlignContent::End},
      {"flex-start", AlignContent::FlexStart},
      {"flex-end", AlignContent::FlexEnd},
      {"center", AlignContent::Center},
      {"stretch", AlignContent::Stretch},
      {"space-between", AlignContent::SpaceBetween},
      {"space-evenly", AlignContent::SpaceEvenly},
      {"space-around", AlignContent::SpaceAround}};
  if (text == "normal") {
    out.reset();
    return true;
  }
  auto found = names.find(text);
  if (found == names.end()) return false;
  out = found->second;
  return true;
}

bool breadth(std::string_view text, TrackBreadth& out) {
  Length value;
  float factor = 0;
  if (text == "auto") {
    out = TrackBreadth::automatic();
  } else if (text == "min-content") {
    out = TrackBreadth::min_content();
  } else if (text == "max-content") {
    out = TrackBreadth::max_content();
  } else if (text.ends_with("fr") && number(text.substr(0, text.size() - 2), factor)) {
    out = TrackBreadth::fr(factor);
  } else if (text.starts_with("fit-content(") && text.ends_with(")") &&
             length(text.substr(12, text.size() - 13), value)) {
    out = TrackBreadth::fit_content(value);
  } else if (length(text, value) && !value.is_auto()) {
    out = TrackBreadth::fixed(value);
  } else {
    return false;
  }
  return true;
}

bool track(std::string_view text, TrackSize& out) {
  if (text.starts_with("minmax(") && text.ends_with(")")) {
    std::string_view inner = text.substr(7, text.size() - 8);
    size_t comma = inner.find(',');
    if (comma == std::string_view::npos) return false;
    TrackBreadth minimum, maximum;
    if (!breadth(trim(inner.substr(0, comma)), minimum) ||
        !breadth(trim(inner.substr(comma + 1)), maximum))
      return false;
    out = TrackSize::minmax(minimum, maximum);
    return true;
  }
  TrackBreadth single;
  if (!breadth(text, single)) return false;
  out = TrackSize::single(single);
  return true;
}

bool template_list(std::string_view text, std::vector<TrackEntry>& out) {
  out.clear();
  if (text == "none") return true;
  for (auto part : words(text)) {
    if (part.starts_with("repeat(") && part.ends_with(")")) {
      std::string_view inner = part.substr(7, part.size() - 8);
      size_t comma = inner.find(',');
      float count = 0;
      if (comma == std::string_view::npos || !number(trim(inner.substr(0, comma)), count))
        return false;
      TrackEntry entry;
      entry.repetitions = static_cast<uint16_t>(count);
      for (auto each : words(trim(inner.substr(comma + 1)))) {
        TrackSize size;
        if (!track(each, size)) return false;
        entry.tracks.push_back(size);
      }
      out.push_back(entry);
      continue;
    }
    TrackSize size;
    if (!track(part, size)) return false;
    out.push_back(TrackEntry{{size}, 1});
  }
  return true;
}

bool track_list(std::string_view text, std::vector<TrackSize>& out) {
  out.clear();
  for (auto part : words(text)) {
    TrackSize size;
    if (!track(part, size)) return false;
    out.push_back(size);
  }
  return true;
}

bool placement(std::string_view text, GridPlacement& out) {
  float value = 0;
  auto parts = words(text);
  if (parts.size() == 1 && parts[0] == "auto") {
    out = GridPlacement::automatic();
  } else if (parts.size() == 2 && parts[0] == "span" && number(parts[1], value)) {
    out = GridPlacement::span(static_cast<int16_t>(value));
  } else if (parts.size() == 1 && number(parts[0], value)) {
    out = GridPlacement::line(static_cast<int16_t>(value));
  } else {
    return false;
  }
  return true;
}

bool grid_line(std::string_view text, GridLine& out) {
  size_t slash = text.find('/');
  if (slash == std::string_view::npos) {
    if (!placement(trim(text), out.start)) return false;
    out.end = GridPlacement::automatic();
    return true;
  }
  return placement(trim(text.substr(0, slash)), out.start) &&
         placement(trim(text.substr(slash + 1)), out.end);
}

bool declaration(std::string_view property, std::string_view value, Style& style) {
  float factor = 0;
  if (property == "display") {
    if (value == "flex")
      style.display = Display::Flex;
    else if (value == "grid")
      style.display = Display::Grid;
    else if (value == "none")
      style.display = Display::None;
    else
      return false;
    return true;
  }
  if (property == "position") {
    if (value == "relative")
      style.position = Position::Relative;
    else if (value == "absolute")
      style.position = Position::Absolute;
    else
      return false;
    return true;
  }
  const std::map<std::string_view, Length*> lengths{{"left", &style.inset.left},
                                                    {"right", &style.inset.right},
                                                    {"top", &style.inset.top},
                                                    {"bottom", &style.inset.bottom},
                                                    {"width", &style.size.width},
                                                    {"height", &style.size.height},
                                                    {"min-width", &style.min_size.width},
                                                    {"min-height", &style.min_size.height},
                                                    {"max-width", &style.max_size.width},
                                                    {"max-height", &style.max_size.height},
                                                    {"margin-left", &style.margin.left},
                                                    {"margin-right", &style.margin.right},
                                                    {"margin-top", &style.margin.top},
                                                    {"margin-bottom", &style.margin.bottom},
                                                    {"padding-left", &style.padding.left},
                                                    {"padding-right", &style.padding.right},
                                                    {"padding-top", &style.padding.top},
                                                    {"padding-bottom", &style.padding.bottom},
                                                    {"border-left-width", &style.border.left},
                                                    {"border-right-width", &style.border.right},
                                                    {"border-top-width", &style.border.top},
                                                    {"border-bottom-width", &style.border.bottom},
                                                    {"column-gap", &style.gap.width},
                                                    {"row-gap", &style.gap.height},
                                                    {"flex-basis", &style.flex_basis}};
  if (auto found = lengths.find(property); found != lengths.end()) {
    if (value == "none") {
      *found->second = Length::automatic();
      return true;
    }
    return length(value, *found->second);
  }
  if (property == "margin") return edges(value, style.margin);
  if (property == "padding") return edges(value, style.padding);
  if (property == "border") return words(value).size() == 1 && edges(value, style.border);
  if (property == "border-width") return edges(value, style.border);
  if (property == "inset") return edges(value, style.inset);
  if (property == "gap") {
    auto parts = words(value);
    if (parts.size() == 1)
      return length(parts[0], style.gap.height) && length(parts[0], style.gap.width);
    return parts.size() == 2 && length(parts[0], style.gap.height) &&
           length(parts[1], style.gap.width);
  }
  if (property == "flex-direction") {
    if (value == "row")
      style.flex_direction = FlexDirection::Row;
    else if (value == "column")
      style.flex_direction = FlexDirection::Column;
    else if (value == "row-reverse")
      style.flex_direction = FlexDirection::RowReverse;
    else if (value == "column-reverse")
      style.flex_direction = FlexDirection::ColumnReverse;
    else
      return false;
    return true;
  }
  if (property == "flex-wrap") {
    if (value == "nowrap")
      style.flex_wrap = FlexWrap::NoWrap;
    else if (value == "wrap")
      style.flex_wrap = FlexWrap::Wrap;
    else if (value == "wrap-reverse")
      style.flex_wrap = FlexWrap::WrapReverse;
    else
      return false;
    return true;
  }
  if (property == "flex-grow") return number(value, style.flex_grow);
  if (property == "flex-shrink") return number(value, style.flex_shrink);
  if (property == "align-items") return align_items(value, style.align_items);
  if (property == "align-self") return align_items(value, style.align_self);
  if (property == "justify-items") return align_items(value, style.justify_items);
  if (property == "justify-self") return align_items(value, style.justify_self);
  if (property == "align-content") return align_content(value, style.align_content);
  if (property == "justify-content") return align_content(value, style.justify_content);
  if (property == "grid-template-rows") return template_list(value, style.grid_template_rows);
  if (property == "grid-template-columns") return template_list(value, style.grid_template_columns);
  if (property == "grid-auto-rows") return track_list(value, style.grid_auto_rows);
  if (property == "grid-auto-columns") return track_list(value, style.grid_auto_columns);
  if (property == "grid-auto-flow") {
    if (value == "row")
      style.grid_auto_flow = GridAutoFlow::Row;
    else if (value == "column")
      style.grid_auto_flow = GridAutoFlow::Column;
    else if (value == "row dense" || value == "dense")
      style.grid_auto_flow = GridAutoFlow::RowDense;
    else if (value == "column dense")
      style.grid_auto_flow = GridAutoFlow::ColumnDense;
    else
      return false;
    return true;
  }
  if (property == "grid-row") return grid_line(value, style.grid_row);
  if (property == "grid-column") return grid_line(value, style.grid_column);
  if (property == "grid-row-start") return placement(value, style.grid_row.start);
  if (property == "grid-row-end") return placement(value, style.grid_row.end);
  if (property == "grid-column-start") return placement(value, style.grid_column.start);
  if (property == "grid-column-end") return placement(value, style.grid_column.end);
  (void)factor;
  return false;
}

}  // namespace AYLLU_ARCHIVO_PRUEBA

std::string apply_css(std::string_view declarations, Style& style) {
  using AYLLU_ARCHIVO_PRUEBA::declaration;
  using AYLLU_ARCHIVO_PRUEBA::trim;
  while (!declarations.empty()) {
    size_t end = declarations.find(';');
    std::string_view item = trim(declarations.substr(0, end));
    declarations =
        end == std::string_view::npos ? std::string_view{} : declarations.substr(end + 1);
    if (item.empty()) continue;
    size_t colon = item.find(':');
    if (colon == std::string_view::npos) return std::string(item);
    if (!declaration(trim(item.substr(0, colon)), trim(item.substr(colon + 1)), style))
      return std::string(item);
  }
  return {};
}

}  // namespace dravel_flex::testing
