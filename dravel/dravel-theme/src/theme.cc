/*
 * Builds theme values from a constant table of packed palettes and does the colour arithmetic on
 * them: luminance-keeping hue turns, contrast ratios and the choice of a readable colour. Lookups
 * walk the table and unpack the matching row, while a hue turn passes slots one at a time through
 * a bisection over HSV value. The accent gradient and the screen span are separate process-wide
 * publications held in atomics. For each, the writer stores the data first and the flag last, and
 * readers test the flag before they load the data.
 */
#include "dravel_theme/theme.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>

namespace dravel_theme {
namespace {

// A theme as stored: its name and its sixteen slots as 0xRRGGBBAA.
struct Packed {
  std::string_view name;
  // The order is that of the colour fields in Theme, because rows are unpacked by index: 0 is
  // bg_app, 9 is fg_text, 12 is fg_destructive and 15 is accent.
  std::array<uint32_t, 16> slots;
};

// The listed themes must be the first rows of the table. Adding one means placing it before the
// extra rows and raising this count.
constexpr size_t kListed = 7;
// The row index of "Dark"; it has to follow that row if the table is reordered.
constexpr size_t kDark = 3;

// The seven listed themes, then the six extra ones that only lookup by name knows.
constexpr std::array<Packed, 13> kThemes{{
    {"Velune",
     {0x0d0e0fff, 0x17181bff, 0x141116ff, 0x0a0b0cff, 0x121417ff, 0x152f23ff, 0x1c4431ff,
      0x1d5dccff, 0x372e08ff, 0xf5f2e9ff, 0x9ca2adff, 0x676c75ff, 0xff5257ff, 0x423647ff,
      0x337effff, 0x337effff}},
    {"Velune Light",
     {0xfffdf7ff, 0xf0f4fbff, 0xf0e4f5ff, 0xffffffff, 0xf7faffff, 0xb7edd4ff, 0x93dbbaff,
      0x99beffff, 0xfceca9ff, 0x17191cff, 0x575c66ff, 0x858c99ff, 0xc70a10ff, 0xc8b2d1ff,
      0x0a53d1ff, 0x0a53d1ff}},
    {"Velk",
     {0x141311ff, 0x1e1c1aff, 0x191816ff, 0x181715ff, 0x201e1cff, 0x2a2825ff, 0x383531ff,
      0x1a4a40ff, 0x282623ff, 0xe8e6e0ff, 0xa09a90ff, 0x706b63ff, 0xe87461ff, 0x36332fff,
      0x2bd9a6ff, 0x2bd9a6ff}},
    {"Dark",
     {0x0e1016ff, 0x161a24ff, 0x12161eff, 0x10141cff, 0x141a26ff, 0x242a38ff, 0x364056ff,
      0x3a4e80ff, 0x242c3cff, 0xd6dee8ff, 0x8c98aaff, 0x5f697aff, 0xdc6e6eff, 0x2e3646ff,
      0x6e8cdcff, 0x6e8cdcff}},
    {"Light",
     {0xf4f6faff, 0xe8ecf2ff, 0xe0e6f0ff, 0xffffffff, 0xfafcffff, 0xdce2ecff, 0xc8d2e2ff,
      0xa0b4dcff, 0xd6deecff, 0x18202dff, 0x566274ff, 0x8c96a8ff, 0xa83030ff, 0xbec7d6ff,
      0x305cc4ff, 0x305cc4ff}},
    {"Aurora",
     {0x081216ff, 0x0e1c22ff, 0x0c181eff, 0x0a161cff, 0x0e1e26ff, 0x142c34ff, 0x1e424eff,
      0x1e5a64ff, 0x142e38ff, 0xd6e8e8ff, 0x82a8a8ff, 0x5a7878ff, 0xdc6e6eff, 0x26464eff,
      0x50c8c8ff, 0x50c8c8ff}},
    {"Sunset",
     {0x160e0eff, 0x221616ff, 0x1c1212ff, 0x1c1212ff, 0x241816ff, 0x36221cff, 0x4e3226ff,
      0x784026ff, 0x38241cff, 0xeedcc8ff, 0xae8e78ff, 0x786050ff, 0xdc6464ff, 0x462e24ff,
      0xe88c46ff, 0xe88c46ff}},
    {"Print",
     {0xffffffff, 0xffffffff, 0xf6f6f6ff, 0xffffffff, 0xf8f8f8ff, 0xeeeeeeff, 0xe0e0e0ff,
      0xdcdcdcff, 0xf0f0f0ff, 0x000000ff, 0x5a5a5aff, 0x8c8c8cff, 0x000000ff, 0x000000ff,
      0x000000ff, 0x000000ff}},
    {"WinXP",
     {0xecf0f9ff, 0xd6dff7ff, 0x3c64beff, 0xffffffff, 0xf8faffff, 0xdee6f6ff, 0xc6d6f4ff,
      0x316ac5ff, 0xd6e2f8ff, 0x141e32ff, 0x4e5c78ff, 0x828ea8ff, 0xb02020ff, 0x7a98ceff,
      0x316ac5ff, 0x245edcff}},
    {"macOS",
     {0xf6f6f8ff, 0xececf0ff, 0xf2f2f5eb, 0xffffffff, 0xfcfcffff, 0xe4e4e9ff, 0xd6d6ddff,
      0x0a84ffff, 0xe8eaf0ff, 0x1c1c20ff, 0x6e6e78ff, 0xa0a0aaff, 0xd73a32ff, 0xd0d0d7ff,
      0x0a84ffff, 0x0a84ffff}},
    {"Breeze",
     {0xeff0f1ff, 0xfcfcfcff, 0x31363bff, 0xffffffff, 0xf8fcfeff, 0xe0e2e4ff, 0xd0d3d6ff,
      0x3daee9ff, 0xe3e5e7ff, 0x232629ff, 0x63686dff, 0x969ba0ff, 0xda4453ff, 0xbcc0c4ff,
      0x3daee9ff, 0x3daee9ff}},
    {"Win3.1",
     {0x008080ff, 0xc0c0c0ff, 0x000080ff, 0xffffffff, 0xffffffff, 0xc0c0c0ff, 0xd0d0d0ff,
      0x000080ff, 0xc8c8c8ff, 0x000000ff, 0x404040ff, 0x707070ff, 0x800000ff, 0x808080ff,
      0x000080ff, 0x000080ff}},
    {"CDE",
     {0x2d465aff, 0xaeb2c3ff, 0x788296ff, 0xdcdee6ff, 0xebedf4ff, 0xa0a6b9ff, 0xb0b6c8ff,
      0x5a8282ff, 0xa8aec0ff, 0x141820ff, 0x404854ff, 0x646c78ff, 0x8c2828ff, 0x6c7486ff,
      0x408484ff, 0x408484ff}},
}};

// For example, 0x0e1016ff gives a red of 14 / 255, about 0.055, and an alpha of 255 / 255 = 1.
constexpr Color unpack(uint32_t word) {
  return {static_cast<float>((word >> 24) & 0xff) / 255.0f,
          static_cast<float>((word >> 16) & 0xff) / 255.0f,
          static_cast<float>((word >> 8) & 0xff) / 255.0f,
          static_cast<float>(word & 0xff) / 255.0f};
}

// Fills Theme by position. The slots all have one type, so moving a field in Theme without
// changing this list would compile and swap colours silently.
constexpr Theme make(const Packed& packed) {
  const auto& s = packed.slots;
  return Theme{packed.name,   unpack(s[0]),  unpack(s[1]),     unpack(s[2]),  unpack(s[3]),
               unpack(s[4]),  unpack(s[5]),  unpack(s[6]),     unpack(s[7]),  unpack(s[8]),
               unpack(s[9]),  unpack(s[10]), unpack(s[11]),    unpack(s[12]), unpack(s[13]),
               unpack(s[14]), unpack(s[15]), "Liberation Mono"};
}

// A channel to 8 bits: times 255, plus a half, clamped and truncated.
uint32_t to_byte(float channel) {
  // The clamp comes before the cast because converting a float outside the integer's range is
  // undefined. A channel of 1.2 gives 306.5 and is held at 255, while 0.5 gives 128.
  return static_cast<uint32_t>(std::clamp(channel * 255.0f + 0.5f, 0.0f, 255.0f));
}

// sRGB decoding below and above `rodilla`, followed by the relative-luminance weights, in the
// precision `T`.
template <typename T>
T relative_luminance(float r, float g, float b, float rodilla) {
  const auto decode = [rodilla](float c) -> T {
    return c <= rodilla ? c / T(12.92) : std::pow((c + T(0.055)) / T(1.055), T(2.4));
  };
  // The weights add up to 1, so black gives 0, white gives 1, and channels between 0 and 1 stay
  // within those bounds.
  return T(0.2126) * decode(r) + T(0.7152) * decode(g) + T(0.0722) * decode(b);
}

// The hue turn keeps luminance as sRGB defines it, in single precision.
float luminance(float r, float g, float b) { return relative_luminance<float>(r, g, b, 0.04045f); }

// The contrast ratio takes WCAG 2.1's own figures (its knee of 0.03928), in double precision, so
// that its verdicts are WCAG's. Remembered for the last colours seen on this thread: a screen
// uses a handful of colours over thousands of nodes.
double luminancia_wcag(Color c) {
  struct Recordada {
    // Channels of -1 mark an unused entry: no colour with channels from 0 to 1 matches it, so its
    // first use computes a luminance.
    Color color{-1.0f, -1.0f, -1.0f, -1.0f};
    double luminancia = 0.0;
  };
  // Each thread has its own table, so entries are read and replaced without locks.
  thread_local std::array<Recordada, 64> recordadas{};
  // Alpha is left out of both the key and the comparison because luminance does not depend on it.
  const uint32_t clave = std::bit_cast<uint32_t>(c.r) * 73856093u ^
                         std::bit_cast<uint32_t>(c.g) * 19349663u ^
                         std::bit_cast<uint32_t>(c.b) * 83492791u;
  Recordada& r = recordadas[clave % recordadas.size()];
  // Different colours can fall on the same entry. Comparing the channels themselves makes such a
  // collision recompute and replace the entry instead of returning another colour's luminance.
  if (r.color.r != c.r || r.color.g != c.g || r.color.b != c.b)
    r = {c, relative_luminance<double>(c.r, c.g, c.b, 0.03928f)};
  return r.luminancia;
}

// The colour of hue sector `sector` (0 to 5, `k` the position within it) at saturation `s`
// and value `v`.
struct Candidate {
  int sector;
  // Runs from 0 to 1 in even sectors and back from 1 to 0 in odd ones.
  float k;
  // The chroma c is spread over the channels by sector, then m lifts all three so that the largest
  // equals v. In sector 0 with k = 0.5, s = 0.5 and v = 0.8, c is 0.4, x is 0.2 and m is 0.4,
  // which gives (0.8, 0.6, 0.4).
  std::array<float, 3> operator()(float s, float v) const {
    const float c = s * v;
    const float x = k * c;
    std::array<float, 3> rgb;
    switch (sector) {
      case 0:
        rgb = {c, x, 0.0f};
        break;
      case 1:
        rgb = {x, c, 0.0f};
        break;
      case 2:
        rgb = {0.0f, c, x};
        break;
      case 3:
        rgb = {0.0f, x, c};
        break;
      case 4:
        rgb = {x, 0.0f, c};
        break;
      default:
        rgb = {c, 0.0f, x};
        break;
    }
    const float m = v - c;
    return {rgb[0] + m, rgb[1] + m, rgb[2] + m};
  }
  // At a fixed saturation this rises with v, and at v = 1 it falls as s rises. Both bisections in
  // girar_matiz depend on that.
  float luminance_at(float s, float v) const {
    const auto [r, g, b] = (*this)(s, v);
    return luminance(r, g, b);
  }
};

// The publications. The stops are written before the flag is set, with release order, so a
// reader that sees the flag sees the stops of that publication or a later one.
std::array<std::atomic<uint32_t>, 5> acento_parada{};
std::atomic<bool> acento_encendido{false};
std::atomic<float> tramo_desde{0.0f};
std::atomic<float> tramo_ancho{0.0f};
std::atomic<bool> tramo_encendido{false};

}  // namespace

Theme Theme::default_theme() { return make(kThemes[kDark]); }

std::vector<Theme> Theme::all() {
  std::vector<Theme> themes;
  themes.reserve(kListed);
  for (size_t i = 0; i < kListed; ++i) themes.push_back(make(kThemes[i]));
  return themes;
}

std::optional<Theme> Theme::by_name(std::string_view name) {
  // Searches all thirteen rows, extras included. The comparison is exact, so "dark" finds nothing.
  for (const Packed& packed : kThemes)
    if (packed.name == name) return make(packed);
  return std::nullopt;
}

Theme Theme::next_after(std::string_view name) {
  // Only listed rows take part: after "Sunset", (6 + 1) % 7 leads back to row 0. "Print" can be
  // found by name, yet it also leads to row 0 here.
  for (size_t i = 0; i < kListed; ++i)
    if (kThemes[i].name == name) return make(kThemes[(i + 1) % kListed]);
  return make(kThemes[0]);
}

std::array<Color, 16> Theme::slots() const {
  // This is the same order as in the packed table, so an index means the same slot in both.
  return {bg_app,          bg_panel,    bg_panel_alt, bg_input, bg_input_focus, bg_button,
          bg_button_hover, bg_selected, bg_row_hover, fg_text,  fg_muted,       fg_placeholder,
          fg_destructive,  border,      border_focus, accent};
}

Theme Theme::girado(float degrees) const {
  Theme turned = *this;
  // The pointers refer to the copy, so the original theme is untouched. A slot added to Theme must
  // be added to this list too, or it keeps its old hue.
  for (Color* slot : {&turned.bg_app, &turned.bg_panel, &turned.bg_panel_alt, &turned.bg_input,
                      &turned.bg_input_focus, &turned.bg_button, &turned.bg_button_hover,
                      &turned.bg_selected, &turned.bg_row_hover, &turned.fg_text, &turned.fg_muted,
                      &turned.fg_placeholder, &turned.border, &turned.border_focus, &turned.accent})
    *slot = girar_matiz(*slot, degrees);
  return turned;
}

Color Theme::sunken() const {
  const Color c = bg_app;
  // Weighs the encoded channels without decoding them, which is enough to tell dark from light but
  // is not the luminance used for contrast. "Dark" has a background of 14, 16, 22, a luma of about
  // 0.06, and so sinks to 7, 8, 11.
  const float luma = 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
  const float factor = luma < 0.5f ? 0.5f : 0.93f;
  // Multiplies by 1/255 where unpack divides by 255. The two can differ in a float's last bit, so
  // compare such colours by their bytes.
  auto round8 = [](float v) { return static_cast<float>(to_byte(v)) * (1.0f / 255.0f); };
  return {round8(c.r * factor), round8(c.g * factor), round8(c.b * factor), round8(c.a)};
}

double contraste(Color a, Color b) {
  const double la = luminancia_wcag(a), lb = luminancia_wcag(b);
  // Taking the larger luminance on top makes the order of the arguments irrelevant. The 0.05 keeps
  // the divisor above zero: white against black is 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Color sobre(Color c, Color fondo) {
  // An alpha outside 0 to 1 would push the blend beyond the two colours it mixes.
  const float a = std::clamp(c.a, 0.0f, 1.0f);
  return Color{c.r * a + fondo.r * (1 - a), c.g * a + fondo.g * (1 - a),
               c.b * a + fondo.b * (1 - a), 1.0f};
}

Color que_contraste(Color deseado, Color fondo, double minimo, const Theme& t) {
  // Contrast is measured on the blended colour because contraste ignores alpha. The colour
  // returned keeps its own alpha, so it has to be drawn over this same background to show that
  // contrast.
  if (contraste(sobre(deseado, fondo), fondo) >= minimo) return deseado;
  // The order decides, since the first candidate to reach the ratio is taken even if a later one
  // contrasts more. fg_destructive is not a candidate.
  const Color candidatos[] = {t.fg_text,      t.fg_muted,     t.accent,        t.border_focus,
                              t.bg_app,       t.bg_panel,     t.bg_input,      t.fg_placeholder,
                              t.border,       t.bg_selected,  t.bg_button,     t.bg_button_hover,
                              t.bg_panel_alt, t.bg_row_hover, t.bg_input_focus};
  Color mejor = deseado;
  // Ratios start at 1, so the first candidate already replaces the initial deseado, whose own
  // ratio does not compete. On a tie the earlier candidate stays.
  double maximo = 0.0;
  for (const Color& c : candidatos) {
    const double k = contraste(sobre(c, fondo), fondo);
    if (k >= minimo) return c;
    if (k > maximo) maximo = k, mejor = c;
  }
  return mejor;
}

Color girar_matiz(Color colour, float degrees) {
  const float r = colour.r, g = colour.g, b = colour.b;
  const float big = std::max({r, g, b});
  const float small = std::min({r, g, b});
  const float chroma = big - small;
  float hue = 0.0f;
  // A grey has no chroma to divide by; its hue stays 0 and the saturation test below returns it
  // unchanged.
  if (chroma > 0.0f) {
    float h;
    // Hue is counted in sectors of 60 degrees around the largest channel: red at 0, green at 2,
    // blue at 4. Only the red case can be negative; -0.5 becomes -30 degrees and then 330.
    if (big == r)
      h = std::fmod((g - b) / chroma, 6.0f);
    else if (big == g)
      h = (b - r) / chroma + 2.0f;
    else
      h = (r - g) / chroma + 4.0f;
    hue = 60.0f * h;
    if (hue < 0.0f) hue += 360.0f;
  }
  // Has to precede the division by the largest channel.
  if (big <= 0.0f) return colour;
  const float saturation = chroma / big;
  if (saturation < 0.02f) return colour;

  const float target = luminance(r, g, b);
  float turned = std::fmod(degrees + hue, 360.0f);
  // std::fmod keeps the sign of its first argument: hue 30 turned by -90 gives -60, which becomes
  // 300.
  if (turned < 0.0f) turned += 360.0f;
  const float t = turned / 60.0f;
  // Adding 360 to a tiny negative angle can round to exactly 360, making t equal 6. The limit of 5
  // then selects the last sector with k = 0, which is the same red as hue 0.
  const Candidate candidate{std::min(static_cast<int>(t), 5),
                            1.0f - std::fabs(std::fmod(t, 2.0f) - 1.0f)};

  // A full value too dark for the luminance at this saturation: give up saturation first.
  float s = saturation;
  // Yellow turned by 180 degrees shows the need: its luminance is about 0.93, while full blue
  // reaches only 0.07, so the blue must be mixed towards white.
  if (target > candidate.luminance_at(saturation, 1.0f)) {
    float lo = 0.0f, hi = saturation;
    for (int step = 0; step < 20; ++step) {
      const float mid = (lo + hi) / 2.0f;
      if (candidate.luminance_at(mid, 1.0f) < target)
        hi = mid;
      else
        lo = mid;
    }
    // The lower end is taken because its luminance at full value is not below the target, so the
    // search over value can still reach it.
    s = lo;
  }
  float lo = 0.0f, hi = 1.0f;
  // Value 0 is black and value 1 reaches the target, so the answer lies between them. Twenty
  // halvings narrow the interval to about a millionth.
  for (int step = 0; step < 20; ++step) {
    const float mid = (lo + hi) / 2.0f;
    if (candidate.luminance_at(s, mid) < target)
      lo = mid;
    else
      hi = mid;
  }
  // A turn of 0 degrees comes through the search as well, so its result can differ slightly from
  // the input.
  const auto [nr, ng, nb] = candidate(s, (lo + hi) / 2.0f);
  return {nr, ng, nb, colour.a};
}

void publicar_acento_gradiente(std::optional<std::span<const Color>> stops) {
  if (!stops || stops->size() != 5) {
    acento_encendido.store(false, std::memory_order_release);
    return;
  }
  for (size_t i = 0; i < 5; ++i) {
    const Color c = (*stops)[i];
    // Packing a stop into one word keeps its four channels together for a concurrent reader.
    // to_byte never exceeds 255, so no channel spills into its neighbour.
    acento_parada[i].store(
        to_byte(c.r) << 24 | to_byte(c.g) << 16 | to_byte(c.b) << 8 | to_byte(c.a),
        std::memory_order_relaxed);
  }
  acento_encendido.store(true, std::memory_order_release);
}

std::optional<std::array<Color, 5>> acento_gradiente_vigente() {
  // Acquire pairs with the release store of the flag; with a relaxed load, the stops could be read
  // before the flag.
  if (!acento_encendido.load(std::memory_order_acquire)) return std::nullopt;
  std::array<Color, 5> stops;
  for (size_t i = 0; i < 5; ++i)
    stops[i] = unpack(acento_parada[i].load(std::memory_order_relaxed));
  return stops;
}

std::optional<std::array<Color, 5>> relleno_activo(Color base) {
  // Blends a private copy, so the published stops are unchanged and repeated calls do not
  // accumulate.
  auto stops = acento_gradiente_vigente();
  if (!stops) return std::nullopt;
  for (Color& stop : *stops)
    stop = {(stop.r + base.r) / 2.0f, (stop.g + base.g) / 2.0f, (stop.b + base.b) / 2.0f, base.a};
  return stops;
}

void fijar_tramo_de_pantalla(std::optional<std::pair<float, float>> span) {
  // Written so that a NaN width clears the span too.
  if (!span || !(span->second > 0.0f)) {
    tramo_encendido.store(false, std::memory_order_release);
    return;
  }
  tramo_desde.store(span->first, std::memory_order_relaxed);
  tramo_ancho.store(span->second, std::memory_order_relaxed);
  // Set after both words, with release order, so a reader that sees it also sees a start and a
  // width.
  tramo_encendido.store(true, std::memory_order_release);
}

std::optional<std::pair<dravel_scene::Point, dravel_scene::Point>> puntas_en_superficie() {
  if (!tramo_encendido.load(std::memory_order_acquire)) return std::nullopt;
  const double desde = tramo_desde.load(std::memory_order_relaxed);
  const double ancho = tramo_ancho.load(std::memory_order_relaxed);
  // Moves the span's origin to that of the surface. A surface that begins 300 into a span of 1920
  // gets -300 and 1620, so surfaces side by side show parts of one continuous gradient.
  return std::pair{dravel_scene::Point{-desde, 0.0}, dravel_scene::Point{ancho - desde, 0.0}};
}

}  // namespace dravel_theme
