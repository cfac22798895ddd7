// The call's screen: when and where the assembly meets, and its agenda.
#include <fmt/format.h>

#include "ormelan_app/vocabulario.h"
#include "pantallas.h"

namespace ormelan_app::vista {

namespace {

// How the item is decided, as the agenda marks it.
std::string_view como_se_decide(const modelo::FilaPunto& punto) {
  if (!punto.se_vota) return modelo::kSoloInforma;
  if (!punto.tiene_propuesta) return "se vota";
  return punto.secreta ? "se vota en secreto" : "se vota a mano alzada";
}

// When the assembly meets, as the date's reader hears it and the status bar tells it.
std::string se_reune(const modelo::EnCurso& a) { return fmt::format("se reúne {}", a.comienzo); }

// What the screen and its status bar say of a community with no assembly in course.
constexpr std::string_view kSinConvocar = "no hay asamblea convocada";

V fila_punto_convocado(const modelo::FilaPunto& punto, const Theme& t) {
  return tarjeta(fila_que_crece(52, 14, 10,
                                lista(sin_cortar(texto(punto.clave, 15, t.fg_muted)),
                                      que_envuelve(texto(punto.titulo, 17, t.fg_text)),
                                      sin_cortar(texto(como_se_decide(punto), 14,
                                                       punto.se_vota ? t.accent : t.fg_muted)))),
                 t.bg_panel_alt, 8);
}

}  // namespace

// Why the folder shows no assembly in course although it may hold one: its constitution,
// its pointer to the assembly, or the assembly's file cannot be used. Null when none.
const modelo::Aviso* sin_asamblea(const Modelo& m) {
  if (const modelo::Aviso* aviso = m.constitucion_danada()) return aviso;
  return m.asamblea_danada();
}

V panel_convocatoria(const Modelo& m, const Theme& t) {
  const modelo::EnCurso* en_curso = m.asamblea();
  if (!en_curso) {
    if (const modelo::Aviso* aviso = sin_asamblea(m)) return danado(*aviso, t, "asamblea dañada");
    if (!m.hay_ayllu()) return sin_ayllu(t);
    return enfocable(frase({{kSinConvocar},
                            {". Se convoca desde una terminal:\n"},
                            orden("ormelan convocar --como <alias> --inicia +10d --quorum N "
                                  "--punto \"1:título\" --propuesta \"1:texto\"")},
                           15, t.fg_muted, t),
                     "sin asamblea");
  }
  const modelo::EnCurso& a = *en_curso;
  std::vector<V> filas;
  // When the assembly meets is the call's state, which the status bar tells; read here with
  // its words.
  filas.push_back(
      fila(34, 14, 10,
           lista(callado(texto("se reúne", 14, t.fg_muted)),
                 texto(a.comienzo, 18, t.fg_text).aria_label(se_reune(a)), espaciador(),
                 texto("convoca", 14, t.fg_muted), texto(a.convocante, 18, t.fg_text))));
  filas.push_back(
      fila(34, 14, 10,
           lista(texto("lugar", 14, t.fg_muted), texto(a.lugar, 18, t.fg_text), espaciador(),
                 texto("antelación", 14, t.fg_muted), texto(a.antelacion, 18, t.fg_text))));
  filas.push_back(
      texto("Orden del día — lo que no está acá no se puede decidir hoy", 14, t.fg_muted));
  for (const auto& punto : a.puntos) filas.push_back(fila_punto_convocado(punto, t));
  return columna(8, std::move(filas));
}
std::string estado_de_convocatoria(const Modelo& m) {
  if (const modelo::EnCurso* a = m.asamblea()) return se_reune(*a);
  if (const modelo::Aviso* aviso = sin_asamblea(m)) return aviso->texto;
  if (!m.hay_ayllu()) return std::string(kSinAyllu);
  return std::string(kSinConvocar);
}

}  // namespace ormelan_app::vista
