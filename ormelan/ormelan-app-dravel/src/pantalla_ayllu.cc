// The community's screen: the constitution's thresholds and seal, and its members.
#include <fmt/format.h>

#include "ormelan_app/vocabulario.h"
#include "pantallas.h"

namespace ormelan_app::vista {

namespace {

using dravel_flex::Length;

// A member with no key the window acts with here is told so: a seed is its member's secret,
// and no one else on this computer can bring it back.
constexpr std::string_view kSinLlave =
    "sin llave en este equipo: solo su propia copia de la semilla la trae";

V fila_miembro(const modelo::FilaMiembro& miembro, const Theme& t) {
  return tarjeta(
      fila(46, 14, 10,
           lista(texto(miembro.alias, 17, t.fg_text), espaciador(),
                 texto(miembro.llave_aqui ? "llave en este equipo" : kSinLlave, 13, t.fg_muted))),
      t.bg_panel_alt, 8);
}

// Whether every member sealed the constitution, as the screen and its status bar say it.
std::string_view veredicto(const modelo::Comunidad& c) {
  return c.constitucion_firmada ? "firmada por todos" : "FALTA UNA FIRMA";
}

}  // namespace

V sin_ayllu(const Theme& t) { return enfocable(texto(kSinAyllu, 16, t.fg_muted), "sin ayllu"); }

V panel_ayllu(const Modelo& m, const Theme& t) {
  if (const modelo::Aviso* danada = m.constitucion_danada())
    return danado(*danada, t, "constitución dañada");
  const modelo::Comunidad* ayllu = m.ayllu();
  if (!ayllu) return sin_ayllu(t);
  const modelo::Comunidad& c = *ayllu;
  std::vector<V> filas;
  // Each part of the summary keeps its line whole: a narrow window moves the later parts to
  // a line of their own.
  V resumen_ayllu = fila_que_crece(
      40, 14, 12,
      lista(
          sin_cortar(
              texto(fmt::format("umbral {} de {}", c.umbral, c.miembros.size()), 20, t.fg_text)),
          sin_cortar(texto(fmt::format("· enmendar exige {}", c.umbral_enmienda), 14, t.fg_muted)),
          espaciador(), sin_cortar(texto(fmt::format("sello {}", c.sello_corto), 13, t.fg_muted)),
          sin_cortar(texto(veredicto(c), 14, c.constitucion_firmada ? t.fg_muted : t.accent))));
  resumen_ayllu.style.flex_wrap = dravel_flex::FlexWrap::Wrap;
  resumen_ayllu.style.padding.top = resumen_ayllu.style.padding.bottom = Length::px(0);
  resumen_ayllu.style.gap.height = Length::px(4);
  filas.push_back(std::move(resumen_ayllu));
  for (const auto& miembro : c.miembros) filas.push_back(fila_miembro(miembro, t));
  return columna(8, std::move(filas));
}

std::string estado_de_ayllu(const Modelo& m) {
  if (const modelo::Aviso* danada = m.constitucion_danada()) return danada->texto;
  if (const modelo::Comunidad* c = m.ayllu()) return std::string(veredicto(*c));
  return std::string(kSinAyllu);
}

}  // namespace ormelan_app::vista
