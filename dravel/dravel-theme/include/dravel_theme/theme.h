// The toolkit's colour themes: named palettes of sixteen colour slots with the face in which
// code is set, the built-in themes, lookup by name and cycling, a hue turn that keeps every
// colour's luminance, a sunken background, and two process-wide publications that widgets
// read: a five-stop accent gradient and the screen span across which such a gradient is laid;
// and the contrast of two colours, with the colour of a theme's palette that reaches a ratio.
//
// Thread-safety: themes are plain values. The publications may be written and read from any
// thread; each of their words is read and written whole, with no ordering between words. The
// luminances the contrast last computed are remembered per thread; call it from any thread.
#pragma once

#include <dravel_scene/brush.h>

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace dravel_theme {

using Color = dravel_scene::Color;

struct Theme {
  std::string_view name;  // static text, never freed
  Color bg_app;
  Color bg_panel;
  Color bg_panel_alt;
  Color bg_input;
  Color bg_input_focus;
  Color bg_button;
  Color bg_button_hover;
  Color bg_selected;
  Color bg_row_hover;
  Color fg_text;
  Color fg_muted;
  Color fg_placeholder;
  Color fg_destructive;  // the hue turn leaves it as it is, so danger stays red
  Color border;
  Color border_focus;
  Color accent;
  // The font family a text sets code in, such as a command to type: in every built-in theme
  // the monospace family the typesetter carries.
  std::string_view code_family = "Liberation Mono";

  // "Dark". Built from constants; allocates nothing.
  static Theme default_theme();
  // The seven listed themes, in their order: "Velune", "Velune Light", "Velk", "Dark",
  // "Light", "Aurora", "Sunset".
  static std::vector<Theme> all();
  // The listed themes, then "Print", "WinXP", "macOS", "Breeze", "Win3.1" and "CDE", by an
  // exact comparison of the name.
  static std::optional<Theme> by_name(std::string_view name);
  // The listed theme after `name`, wrapping round; "Velune" for a name not listed.
  static Theme next_after(std::string_view name);

  // Every slot but `fg_destructive` turned by `girar_matiz`; the same name.
  Theme girado(float degrees) const;
  // `bg_app` at half its brightness when dark, 93 % when light, rounded to 8 bits.
  Color sunken() const;

  // The sixteen slots in their order, for tables and loops.
  std::array<Color, 16> slots() const;

  friend bool operator==(const Theme&, const Theme&) = default;
};

// The colour with its hue turned by `degrees`, its HSV saturation and relative luminance
// kept; black, greys and colours of saturation below 0.02 are returned unchanged.
Color girar_matiz(Color colour, float degrees);

// The contrast ratio of two opaque colours in WCAG 2.1's terms and figures, from 1 (the same
// luminance) to 21 (black and white).
double contraste(Color a, Color b);
// The colour as it shows over the opaque `fondo`.
Color sobre(Color colour, Color fondo);
// `deseado` when it reaches `minimo` against the opaque `fondo`; else the first of the theme's
// colours that does, in an order that keeps a text's weight (the text colours first); else the
// one of them that stands out most.
Color que_contraste(Color deseado, Color fondo, double minimo, const Theme& t);

// Publishes exactly five stops as the accent gradient; anything else withdraws it.
void publicar_acento_gradiente(std::optional<std::span<const Color>> stops);
// The published accent gradient, 8 bits per channel.
std::optional<std::array<Color, 5>> acento_gradiente_vigente();
// The published stops, each blended in equal parts with `base`, with the base's alpha.
std::optional<std::array<Color, 5>> relleno_activo(Color base);

// Sets the screen span (where the current surface begins within it, and its width); none or
// a width that is not above 0 clears it.
void fijar_tramo_de_pantalla(std::optional<std::pair<float, float>> span);
// The end points (start, end) of a horizontal gradient laid across the screen span, in the
// current surface's coordinates.
std::optional<std::pair<dravel_scene::Point, dravel_scene::Point>> puntas_en_superficie();

}  // namespace dravel_theme
