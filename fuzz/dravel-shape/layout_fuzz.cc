// Lays out arbitrary bytes as text with styles over arbitrary ranges: the engine must take
// any text its callers pass (invalid UTF-8 included) and any family, feature and
// variation strings without crashing, and its lines must cover the text.
//
// Input: one byte of maximum width (0 = none), one byte of flags, then up to four style
// records of five bytes (kind, start, end, two value bytes), then "|" family list "|"
// features "|" and the text.
#include <dravel_shape/embedded_fonts.h>
#include <dravel_shape/layout.h>

#include <cstdlib>
#include <string>
#include <string_view>

using namespace dravel_shape;

namespace {

FontCollection& fonts() {
  static FontCollection* collection = [] {
    auto* fonts = new FontCollection(SystemFonts::Skip);
    auto inter = fonts->register_fonts(embedded_font(EmbeddedFont::InterRegular));
    auto dejavu = fonts->register_fonts(embedded_font(EmbeddedFont::DejaVuSans));
    fonts->register_fonts(embedded_font(EmbeddedFont::LiberationMonoRegular));
    fonts->register_fonts(embedded_font(EmbeddedFont::LiberationMonoBold));
    auto symbola =
        fonts->register_fonts(embedded_font(EmbeddedFont::Symbola), LastResort::AfterSystemFonts);
    fonts->set_generic_families(GenericFamily::SansSerif, inter);
    fonts->set_generic_families(GenericFamily::Emoji, symbola);
    fonts->append_fallback_families(kScriptCommon, dejavu);
    return fonts;
  }();
  return *collection;
}

std::string_view take_field(std::string_view& input) {
  const std::size_t bar = input.find('|');
  if (bar == std::string_view::npos) {
    std::string_view field = input;
    input = {};
    return field;
  }
  std::string_view field = input.substr(0, bar);
  input.remove_prefix(bar + 1);
  return field;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > 4096) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto width_byte = static_cast<std::uint8_t>(input[0]);
  const auto flags = static_cast<std::uint8_t>(input[1]);
  input.remove_prefix(2);
  struct Record {
    std::uint8_t kind, start, end, a, b;
  };
  std::vector<Record> records;
  while (records.size() < 4 && input.size() >= 5 && input[0] != '|') {
    records.push_back({static_cast<std::uint8_t>(input[0]), static_cast<std::uint8_t>(input[1]),
                       static_cast<std::uint8_t>(input[2]), static_cast<std::uint8_t>(input[3]),
                       static_cast<std::uint8_t>(input[4])});
    input.remove_prefix(5);
  }
  if (!input.empty() && input[0] == '|') input.remove_prefix(1);
  const std::string family(take_field(input));
  const std::string features(take_field(input));
  const std::string_view text = input;

  static LayoutContext context;
  auto builder =
      context.ranged_builder(fonts(), text, 1.0f, (flags & 1) ? Quantise::On : Quantise::Off);
  builder.push_default(style::Family{family});
  builder.push_default(style::FontFeatures{features});
  if (flags & 2) builder.push_default(style::Wrap{OverflowWrap::Anywhere});
  for (const Record& r : records) {
    const float value = static_cast<float>(r.a) + static_cast<float>(r.b) / 256.0f;
    StyleProperty property = style::FontSize{value};
    switch (r.kind % 8) {
      case 0:
        property = style::FontSize{value};
        break;
      case 1:
        property = style::FontWeight{value * 4.0f};
        break;
      case 2:
        property = style::Style{static_cast<FontStyle>(r.a % 3)};
        break;
      case 3:
        property = style::LetterSpacing{value - 128.0f};
        break;
      case 4:
        property = style::WordSpacing{value - 128.0f};
        break;
      case 5:
        property = style::Family{r.a & 1 ? "Liberation Mono" : "emoji, serif"};
        break;
      case 6:
        property = style::FontVariations{"\"wght\" " + std::to_string(r.a * 4)};
        break;
      case 7:
        property = style::LineHeight{value / 16.0f};
        break;
    }
    builder.push(property, r.start, r.end);
  }
  BreakOptions options;
  if (width_byte != 0) options.max_width = static_cast<float>(width_byte - 1) * 2.0f;
  options.alignment = static_cast<Alignment>((flags >> 2) & 3);
  const Layout layout = builder.build(options);

  // The lines cover the text from start to end without gaps.
  std::size_t next = 0;
  for (const Line& line : layout.lines()) {
    if (line.text_start != next || line.text_end < line.text_start) std::abort();
    next = line.text_end;
    for (const GlyphRun& run : layout.runs(line))
      if (run.text_start < line.text_start || run.text_end > line.text_end) std::abort();
  }
  if (next != text.size()) std::abort();
  return 0;
}
