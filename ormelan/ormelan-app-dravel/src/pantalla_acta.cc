// The minutes' screen: each item's result, the signatures, and the entry into the book.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <string_view>
#include <vector>

#include "ormelan_app/vocabulario.h"
#include "pantallas.h"

namespace ormelan_app::vista {

namespace {

using dravel_compositor::kRoleList;
using dravel_compositor::kRoleListItem;

// The counts of a result as a reader hears them: each with its word.
std::string cuenta_dicha(const modelo::FilaResultado& r) {
  return modelo::cuentas_dichas(r.a_favor, r.en_contra, r.abstenciones);
}

// A result of the minutes, a stop of the Tab order that tells the item, its outcome and its
// counts.
V fila_resultado(const modelo::FilaResultado& r, const Theme& t) {
  const std::string_view desenlace = desenlace_dicho(r);
  const std::string dicha = cuenta_dicha(r);
  return resumen(
      tarjeta(fila_que_crece(52, 14, 10,
                             lista(sin_cortar(texto(r.punto, 15, t.fg_muted)),
                                   que_envuelve(texto(r.titulo, 17, t.fg_text)),
                                   sin_cortar(texto(fmt::format("{} · {} · {}", r.a_favor,
                                                                r.en_contra, r.abstenciones),
                                                    14, t.fg_muted)
                                                  .aria_label(dicha)),
                                   sin_cortar(r.aprobada ? texto(desenlace, 17, t.accent)
                                                         : texto(desenlace, 17, t.fg_muted)))),
              t.bg_panel_alt, 8),
      fmt::format("{}: {} · {}", r.titulo, desenlace, dicha), "resultado:" + r.punto);
}

// Why the screen has no minutes to show, as its panel and its status bar say it.
constexpr std::string_view kSinAsambleaNiActa = "no hay asamblea convocada, así que no hay acta";
constexpr std::string_view kSinCerrar =
    "la asamblea no se ha cerrado todavía: el acta sale del escrutinio";

// What keeps the minutes out of the book, if anything does: a book that cannot be read, or
// that reads red, a witness or a roll that cannot be read. An act entered into a red book
// would lie past its break and never verify, and the head anchored over it would stand
// against the book mended from a copy.
const modelo::Aviso* impide_asentar(const Modelo& m) {
  if (const modelo::Aviso* aviso = m.libro_danado()) return aviso;
  if (const modelo::Rotura* rotura = m.rotura()) return &rotura->aviso;
  if (const modelo::Aviso* aviso = m.testigo_danado()) return aviso;
  return m.padron_danado();
}

// The signatures the minutes hold against the threshold they need.
std::string firmas_dichas(const modelo::Minutas& acta, uint64_t umbral) {
  return fmt::format("firmaron {} · el umbral del ayllu es {}", acta.firmantes, umbral);
}

V fila_acciones_acta(const Modelo& m, const modelo::Minutas& acta, const Theme& t) {
  std::vector<V> hijos = lista(espaciador());
  // Minutes in the book are signed no more: their file stays as it was entered. Nor are those
  // a book lacking what the folder shows, or one that cannot be read, may hold: the book comes
  // back first.
  if (m.yo_actua() && !m.yo_firme_acta() && !m.acta_asentada() && !m.libro_incompleto() &&
      !m.libro_ilegible())
    hijos.push_back(boton("firmar el acta", 160, t.accent, t.bg_app,
                          msg::Firmar{*m.yo(), modelo::visto_en(m)}));
  const std::optional<std::string> roto = acta_en_libro_roto(m);
  if (roto)
    hijos.push_back(texto(*roto, 15, t.fg_muted));
  else if (const std::optional<std::string> dicho = en_libro_dicho(m))
    hijos.push_back(texto(*dicho, 15, t.fg_muted));
  else if (!acta.acta_con_umbral)
    hijos.push_back(texto("sin el umbral, el libro no la acepta", 14, t.fg_muted));
  else if (m.yo_actua() && m.hay_libro() && !impide_asentar(m))
    hijos.push_back(boton("asentar en el libro", 180, t.bg_panel_alt, t.fg_text,
                          msg::Asentar{*m.yo(), modelo::visto_en(m)}));
  // The line on the minutes in a red book wraps in a narrow window, and the row grows with it.
  return roto ? fila_que_crece(48, 14, 10, std::move(hijos)) : fila(48, 14, 10, std::move(hijos));
}

}  // namespace

std::optional<std::string> en_libro_dicho(const Modelo& m) {
  const modelo::Minutas* acta = m.acta();
  if (!acta) return std::nullopt;
  const modelo::Rotura* rotura = m.rotura();
  if (m.acta_asentada() && rotura && rotura->quiebre == modelo::Quiebre::Bifurcado)
    return "ya está en el libro, que se bifurcó";
  if (m.acta_asentada() && rotura && rotura->quiebre == modelo::Quiebre::Corto)
    return "ya está en el libro, que está incompleto";
  if (m.acta_asentada()) return "ya está en el libro";
  if (m.libro_ilegible())
    return acta->asentada_sin_libro ? "ya se asentó, pero el libro no se lee"
                                    : "el libro no se lee: no se sabe si ya se asentó";
  const std::string_view libro = m.libro_perdido() ? "se perdió" : "está incompleto";
  if (acta->asentada_sin_libro)
    return fmt::format("ya se asentó, pero el libro {} y no la tiene", libro);
  if (m.libro_incompleto()) return fmt::format("el libro {}: no se sabe si ya se asentó", libro);
  return std::nullopt;
}

std::string_view desenlace_dicho(const modelo::FilaResultado& r) {
  return r.aprobada ? "APROBADA" : "rechazada";
}

std::optional<std::string> acta_en_libro_roto(const Modelo& m) {
  const modelo::Minutas* acta = m.acta();
  const modelo::Rotura* rotura = m.rotura();
  if (!acta || !acta->entrada_del_acta || !rotura || rotura->quiebre != modelo::Quiebre::Cadena ||
      *acta->entrada_del_acta < rotura->entrada)
    return std::nullopt;
  return modelo::acta_en_libro_roto(*acta->entrada_del_acta, rotura->entrada);
}

V panel_acta(const Modelo& m, const Theme& t) {
  const modelo::Minutas* leida = m.acta();
  if (!leida && !m.hay_asamblea())
    if (const modelo::Aviso* aviso = sin_asamblea(m)) return danado(*aviso, t, "asamblea dañada");
  if (const modelo::Aviso* danada = m.acta_danada()) return danado(*danada, t, "acta dañada");
  if (!leida && !m.hay_ayllu()) return sin_ayllu(t);
  if (!leida && !m.hay_asamblea())
    return enfocable(texto(fmt::format("{}.", kSinAsambleaNiActa), 16, t.fg_muted), "sin acta");
  if (!leida) return enfocable(texto(fmt::format("{}.", kSinCerrar), 16, t.fg_muted), "sin acta");
  const modelo::Minutas& acta = *leida;
  const uint64_t umbral = m.umbral();
  std::vector<V> hijos;
  // What keeps minutes to enter out of the book, or a book that lacks what the folder shows or
  // forked, is read first: above the results, never at the panel's foot under the status bar.
  const modelo::Rotura* rotura = m.rotura();
  if (m.yo_actua() && acta.acta_con_umbral && !m.acta_asentada()) {
    if (const modelo::Aviso* aviso = impide_asentar(m))
      hijos.push_back(danado(*aviso, t, "sin asentar"));
  } else if (m.libro_incompleto() || (rotura && rotura->quiebre == modelo::Quiebre::Bifurcado)) {
    if (const modelo::Aviso* aviso = impide_asentar(m))
      hijos.push_back(danado(*aviso, t, "libro del acta"));
  }
  for (const auto& r : acta.resultados) hijos.push_back(fila_resultado(r, t));
  // The signatures, their bar, who signed and what may be done, as one focusable part: the
  // focus lands on it after a signature or the entry into the book.
  std::vector<V> firmas;
  const std::string cuenta = firmas_dichas(acta, umbral);
  std::string nombre = cuenta;
  // Who signed, as the row of marks shows it.
  std::vector<std::string_view> firmaron;
  for (const auto& miembro : m.miembros())
    if (miembro.firmo) firmaron.push_back(miembro.alias);
  if (firmaron.size() == 1) nombre += fmt::format(" · firmó {}", firmaron[0]);
  if (firmaron.size() > 1) nombre += fmt::format(" · firmaron {}", fmt::join(firmaron, ", "));
  const std::optional<std::string> roto = acta_en_libro_roto(m);
  if (roto)
    nombre += " · " + *roto;
  else if (const std::optional<std::string> dicho = en_libro_dicho(m))
    nombre += " · " + *dicho;
  firmas.push_back(texto(cuenta, 16, acta.acta_con_umbral ? t.fg_text : t.accent));
  const float fraccion =
      umbral == 0 ? 0.0f : static_cast<float>(acta.firmantes) / static_cast<float>(umbral);
  firmas.push_back(fila(8, 14, 0, lista(barra(fraccion, t.accent, t.bg_row_hover))));
  // Who signed, a list a reader reads a name at a time with whether it signed: the marks
  // alone leave unclear which name each belongs to.
  std::vector<V> firmantes;
  firmantes.reserve(m.miembros().size());
  for (const auto& miembro : m.miembros())
    firmantes.push_back((miembro.firmo ? texto("✓ " + miembro.alias, 15, t.fg_text)
                                       : texto("· " + miembro.alias, 15, t.fg_muted))
                            .role(kRoleListItem)
                            .aria_label(fmt::format("{}, {}", miembro.alias,
                                                    miembro.firmo ? "firmó" : "no firmó")));
  firmas.push_back(
      fila(30, 14, 14, std::move(firmantes)).role(kRoleList).aria_label("quién firmó el acta"));
  firmas.push_back(fila_acciones_acta(m, acta, t));
  // Minutes in an entry that does not verify: the book's notice, which says why and the way on.
  if (roto) firmas.push_back(danado(m.rotura()->aviso, t, "acta en libro roto"));
  hijos.push_back(resumen(columna(8, std::move(firmas)), std::move(nombre), "firmas").aria_live());
  return columna(8, std::move(hijos));
}
std::string estado_de_acta(const Modelo& m) {
  const modelo::Minutas* acta = m.acta();
  if (!acta && !m.hay_asamblea())
    if (const modelo::Aviso* aviso = sin_asamblea(m)) return aviso->texto;
  if (const modelo::Aviso* danada = m.acta_danada()) return danada->texto;
  if (!acta && !m.hay_ayllu()) return std::string(kSinAyllu);
  if (!acta && !m.hay_asamblea()) return std::string(kSinAsambleaNiActa);
  if (!acta) return std::string(kSinCerrar);
  // A book that lacks what the folder shows, or does not read, keeps the minutes out: the status
  // bar says so beside the signatures, as the screen's summary of them does.
  if (m.libro_incompleto() || m.libro_ilegible())
    if (const std::optional<std::string> dicho = en_libro_dicho(m))
      return firmas_dichas(*acta, m.umbral()) + " · " + *dicho;
  return firmas_dichas(*acta, m.umbral());
}

}  // namespace ormelan_app::vista
