#include "dravel_text/typesetter.h"

#include <dravel_shape/clusters.h>
#include <dravel_shape/embedded_fonts.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "dravel_text/emoji.h"

namespace dravel_text {

using dravel_shape::Alignment;
using dravel_shape::Brush;
using dravel_shape::EmbeddedFont;
using dravel_shape::FontStyle;
using dravel_shape::GenericFamily;
using dravel_shape::Quantise;
using dravel_shape::RangedBuilder;
namespace style = dravel_shape::style;

namespace {

constexpr std::string_view kLiberationMono = "Liberation Mono";

Alignment alignment_of(std::uint8_t code) {
  switch (code) {
    case 1:
      return Alignment::Centre;
    case 2:
      return Alignment::End;
    case 3:
      return Alignment::Justify;
    default:
      return Alignment::Start;
  }
}

std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }

Brush brush_of(const std::array<float, 4>& colour) { return Brush{colour}; }

void push_emoji_family(RangedBuilder& builder, std::string_view text) {
  for (auto [start, end] : rangos_emoji(text)) builder.push(style::Family{"emoji"}, start, end);
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The start of the character that ends at `end` (a character boundary).
std::size_t previous_boundary(std::string_view text, std::size_t end) {
  std::size_t start = end;
  while (start > 0) {
    --start;
    if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) break;
  }
  return start;
}

std::string_view trim_trailing_whitespace(std::string_view text) {
  while (!text.empty()) {
    const std::size_t start = previous_boundary(text, text.size());
    const char32_t c = dravel_shape::decode_utf8(text, start).character;
    if (!u_isUWhiteSpace(static_cast<UChar32>(c))) break;
    text = text.substr(0, start);
  }
  return text;
}

}  // namespace

std::string stack_monospace(std::span<const std::string> family_names) {
  std::vector<std::pair<int, std::string_view>> ranked;
  for (const std::string& name : family_names) {
    if (name.find("Nerd Font") == std::string::npos) continue;
    const int rank = ends_with(name, "Nerd Font Mono") ? 0 : ends_with(name, "Nerd Font") ? 1 : 2;
    ranked.emplace_back(rank, name);
  }
  std::stable_sort(ranked.begin(), ranked.end());
  std::string stack(kLiberationMono);
  if (!ranked.empty()) {
    stack += ", ";
    stack += ranked.front().second;
  }
  return stack;
}

std::string_view replace_monospace(std::string_view family, std::string_view stack) {
  return family == kLiberationMono ? stack : family;
}

Typesetter::Typesetter() : Typesetter(dravel_shape::SystemFonts::Discover) {}

Typesetter::Typesetter(dravel_shape::SystemFonts system_fonts) : fonts_(system_fonts) {
  const auto inter = fonts_.register_fonts(dravel_shape::embedded_font(EmbeddedFont::InterRegular));
  if (!inter.empty()) {
    const auto former = fonts_.generic_families(GenericFamily::SansSerif);
    std::vector<dravel_shape::FamilyId> members{inter.front()};
    members.insert(members.end(), former.begin(), former.end());
    fonts_.set_generic_families(GenericFamily::SansSerif, std::move(members));
  }
  const auto dejavu = fonts_.register_fonts(dravel_shape::embedded_font(EmbeddedFont::DejaVuSans));
  if (!dejavu.empty())
    fonts_.append_fallback_families(dravel_shape::kScriptCommon,
                                    std::span<const dravel_shape::FamilyId>(dejavu.data(), 1));
  fonts_.register_fonts(dravel_shape::embedded_font(EmbeddedFont::LiberationMonoRegular));
  fonts_.register_fonts(dravel_shape::embedded_font(EmbeddedFont::LiberationMonoBold));
  // Symbola joins the emoji family after the installed emoji fonts, so that the common
  // emoji and dingbats show even where no emoji font is installed. By coverage it supplies
  // only what neither the other embedded fonts nor the installed ones have: its few glyphs
  // of many scripts must not stand in for a font made for the script.
  const auto symbola = fonts_.register_fonts(dravel_shape::embedded_font(EmbeddedFont::Symbola),
                                             dravel_shape::LastResort::AfterSystemFonts);
  if (!symbola.empty()) {
    const auto former = fonts_.generic_families(GenericFamily::Emoji);
    if (std::find(former.begin(), former.end(), symbola.front()) == former.end()) {
      std::vector<dravel_shape::FamilyId> members(former.begin(), former.end());
      members.push_back(symbola.front());
      fonts_.set_generic_families(GenericFamily::Emoji, std::move(members));
    }
  }

  std::vector<std::string> names;
  names.reserve(fonts_.family_count());
  for (dravel_shape::FamilyId id = 0; id < fonts_.family_count(); ++id)
    names.emplace_back(fonts_.family_name(id));
  monospace_stack_ = stack_monospace(names);
}

std::string_view Typesetter::family_for_engine(std::string_view family) const {
  return replace_monospace(family, monospace_stack_);
}

Layout Typesetter::layout(std::string_view text, float size, std::optional<float> max_width,
                          std::uint8_t alignment, float line_height, bool italic,
                          std::optional<std::string_view> family, float weight, bool underline,
                          bool strikethrough, float letter_spacing, float word_spacing) {
  return layout_inner(text, size, max_width, alignment, line_height, italic, family, weight,
                      underline, strikethrough, letter_spacing, word_spacing, false, "", "",
                      100.0f);
}

Layout Typesetter::layout_inner(std::string_view text, float size, std::optional<float> max_width,
                                std::uint8_t alignment, float line_height, bool italic,
                                std::optional<std::string_view> family, float weight,
                                bool underline, bool strikethrough, float letter_spacing,
                                float word_spacing, bool break_anywhere, std::string_view features,
                                std::string_view variations, float font_width) {
  const ShapeKey key{text,
                     family,
                     features,
                     variations,
                     max_width ? std::optional(bits(*max_width)) : std::nullopt,
                     bits(size),
                     bits(line_height),
                     bits(weight),
                     bits(letter_spacing),
                     bits(word_spacing),
                     bits(font_width),
                     italic,
                     underline,
                     strikethrough,
                     break_anywhere,
                     alignment};
  if (auto cached = shape_cache_.get(key)) return std::move(*cached);

  auto builder = plain_context_.ranged_builder(fonts_, text, 1.0f, Quantise::On);
  builder.push_default(style::FontSize{size});
  builder.push_default(style::LineHeight{line_height});
  builder.push_default(style::FontWeight{weight});
  if (italic) builder.push_default(style::Style{FontStyle::Italic});
  if (family) builder.push_default(style::Family{std::string(family_for_engine(*family))});
  if (underline) builder.push_default(style::Underline{true});
  if (strikethrough) builder.push_default(style::Strikethrough{true});
  if (letter_spacing != 0.0f) builder.push_default(style::LetterSpacing{letter_spacing});
  if (word_spacing != 0.0f) builder.push_default(style::WordSpacing{word_spacing});
  if (break_anywhere) builder.push_default(style::Wrap{dravel_shape::OverflowWrap::Anywhere});
  if (!features.empty()) builder.push_default(style::FontFeatures{std::string(features)});
  if (!variations.empty()) builder.push_default(style::FontVariations{std::string(variations)});
  if (std::abs(font_width - 100.0f) > 0.01f)
    builder.push_default(style::FontWidth{font_width / 100.0f});
  push_emoji_family(builder, text);
  Layout shaped = builder.build({.max_width = max_width, .alignment = alignment_of(alignment)});
  shape_cache_.insert(key, shaped);
  return shaped;
}

Layout Typesetter::layout_clamped(std::string_view text, float size, std::optional<float> max_width,
                                  std::uint8_t alignment, float line_height, bool italic,
                                  std::optional<std::string_view> family, float weight,
                                  std::optional<std::uint32_t> max_lines, bool ellipsis,
                                  bool underline, bool strikethrough, float letter_spacing,
                                  float word_spacing, bool break_anywhere,
                                  std::string_view features, std::string_view variations,
                                  float font_width) {
  auto lay_out = [&](std::string_view candidate) {
    return layout_inner(candidate, size, max_width, alignment, line_height, italic, family, weight,
                        underline, strikethrough, letter_spacing, word_spacing, break_anywhere,
                        features, variations, font_width);
  };
  Layout whole = lay_out(text);
  if (!max_lines || *max_lines == 0 || whole.lines().size() <= *max_lines) return whole;

  const std::size_t m = *max_lines;
  std::size_t cut = std::min(whole.lines()[m - 1].text_end, text.size());
  while (cut > 0 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
    --cut;
  std::string_view prefix = trim_trailing_whitespace(text.substr(0, cut));
  if (!ellipsis) return lay_out(prefix);

  std::string candidate;
  while (true) {
    candidate.assign(prefix);
    candidate += "\u2026";
    Layout clamped = lay_out(candidate);
    if (prefix.empty() || clamped.lines().size() <= m) return clamped;
    prefix = trim_trailing_whitespace(prefix.substr(0, previous_boundary(prefix, prefix.size())));
  }
}

Layout Typesetter::layout_spans(std::string_view text, float size,
                                std::array<float, 4> default_colour, float weight,
                                float line_height, bool italic,
                                std::optional<std::string_view> family, bool underline,
                                bool strikethrough, std::span<const TextSpan> spans,
                                std::optional<float> max_width, std::uint8_t alignment) {
  auto builder = coloured_context_.ranged_builder(fonts_, text, 1.0f, Quantise::On);
  builder.push_default(style::FontSize{size});
  builder.push_default(style::LineHeight{line_height});
  builder.push_default(style::FontWeight{weight});
  if (italic) builder.push_default(style::Style{FontStyle::Italic});
  if (family) builder.push_default(style::Family{std::string(family_for_engine(*family))});
  builder.push_default(style::BrushColour{brush_of(default_colour)});
  if (underline) builder.push_default(style::Underline{true});
  if (strikethrough) builder.push_default(style::Strikethrough{true});
  for (const TextSpan& span : spans) {
    if (span.start >= span.end || span.end > text.size()) continue;
    const std::size_t start = span.start, end = span.end;
    if (span.size) builder.push(style::FontSize{*span.size}, start, end);
    if (span.weight) builder.push(style::FontWeight{*span.weight}, start, end);
    if (span.italic)
      builder.push(style::Style{*span.italic ? FontStyle::Italic : FontStyle::Normal}, start, end);
    if (span.family) builder.push(style::Family{*span.family}, start, end);
    if (span.colour) builder.push(style::BrushColour{brush_of(*span.colour)}, start, end);
    if (span.underline) builder.push(style::Underline{*span.underline}, start, end);
    if (span.strikethrough) builder.push(style::Strikethrough{*span.strikethrough}, start, end);
    if (span.keep_together) builder.push(style::KeepTogether{*span.keep_together}, start, end);
  }
  push_emoji_family(builder, text);
  return builder.build({.max_width = max_width, .alignment = alignment_of(alignment)});
}

Layout Typesetter::layout_runs(std::string_view text, float size,
                               std::array<float, 4> default_colour, std::span<const ColourRun> runs,
                               std::uint8_t alignment, float line_height, float weight,
                               bool underline, bool strikethrough,
                               std::optional<std::string_view> family) {
  auto builder = coloured_context_.ranged_builder(fonts_, text, 1.0f, Quantise::On);
  if (family) builder.push_default(style::Family{std::string(family_for_engine(*family))});
  builder.push_default(style::FontSize{size});
  builder.push_default(style::LineHeight{line_height});
  builder.push_default(style::FontWeight{weight});
  builder.push_default(style::BrushColour{brush_of(default_colour)});
  if (underline) builder.push_default(style::Underline{true});
  if (strikethrough) builder.push_default(style::Strikethrough{true});
  for (const ColourRun& run : runs)
    if (run.start < run.end && run.end <= text.size())
      builder.push(style::BrushColour{brush_of(run.colour)}, run.start, run.end);
  push_emoji_family(builder, text);
  return builder.build({.max_width = std::nullopt, .alignment = alignment_of(alignment)});
}

bool Typesetter::hay_familia(std::string_view name) const {
  return fonts_.family_by_name(name).has_value();
}

std::vector<std::string> Typesetter::familias_disponibles() const {
  std::vector<std::string> names;
  names.reserve(fonts_.family_count());
  for (dravel_shape::FamilyId id = 0; id < fonts_.family_count(); ++id)
    names.emplace_back(fonts_.family_name(id));
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

bool Typesetter::hay_fuente_de_emoji() const {
  return !fonts_.generic_families(GenericFamily::Emoji).empty();
}

dravel_shape::FontCollection& Typesetter::font_context_mut() {
  shape_cache_.clear();
  return fonts_;
}

}  // namespace dravel_text
