// A screen state as the screens' tests write it: what the folder holds as flags and values side
// by side, and the window's state, turned into the model a load and the update function would
// give. A test names only what its case is about; the rest stays empty, as a load leaves it.
#pragma once

#include <ormelan_modelo/modelo.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ormelan_app::prueba {

using modelo::Aviso;
using modelo::FilaActa;
using modelo::FilaMiembro;
using modelo::FilaPunto;
using modelo::FilaResultado;
using modelo::Modelo;
using modelo::Vista;

// Flat test state that converts itself to a `Modelo`. The window's values are copied first; then
// either the opening placeholder ends the conversion, or the community, assembly, minutes and book
// are each built on their own. Within each of these four, a damage notice wins over the `hay_`
// flag, and with neither set the part keeps its default state. Values given for a part whose flag
// is off are therefore dropped silently.
struct Plano {
  // The notice line: the placeholder's while `abriendo`, else an action's error.
  std::string aviso;
  std::vector<std::string> alias_locales;
  std::vector<FilaMiembro> miembros;
  std::string sello_corto;
  std::string lugar;
  std::string convocante;
  std::string comienzo;
  std::string antelacion;
  std::vector<FilaPunto> puntos;
  std::vector<FilaResultado> resultados;
  std::vector<FilaActa> actas;
  std::string libro_rojo;
  std::optional<Aviso> constitucion_danada;
  // Reaches the model only inside `Comunidad`, so it needs `hay_ayllu` set and
  // `constitucion_danada` empty.
  std::optional<Aviso> padron_danado;
  std::optional<Aviso> asamblea_danada;
  std::optional<Aviso> acta_danada;
  std::optional<Aviso> libro_danado;
  // Carried inside `Libro`, so it is lost unless `hay_libro` is set and the book is neither
  // damaged nor still to be verified.
  std::optional<Aviso> testigo_danado;
  std::optional<Aviso> libro_roto;
  // Entry where the book breaks. Giving it is enough to make the book red, even when it is 0,
  // because the test is for presence and not for value.
  std::optional<uint64_t> rotura;
  // Goes along with a break but does not cause one: set alone, it leaves the book without a
  // `Rotura`.
  std::string rotura_dicha;
  std::vector<Aviso> semillas_danadas;
  std::optional<std::filesystem::path> carpeta;
  std::optional<base::ByteArray<32>> asamblea_id;
  std::optional<base::ByteArray<32>> sello_acta;
  std::optional<std::string> yo;
  uint64_t umbral = 0;
  uint64_t umbral_enmienda = 0;
  uint64_t antelacion_segundos = 0;
  uint64_t quorum = 0;
  uint64_t presentes = 0;
  uint64_t firmantes = 0;
  uint64_t altura = 0;
  uint64_t actas_asentadas = 0;
  bool hay_ayllu = false;
  bool constitucion_firmada = false;
  bool hay_asamblea = false;
  bool hay_acta = false;
  bool acta_con_umbral = false;
  bool acta_asentada = false;
  std::optional<uint64_t> entrada_del_acta;
  bool hay_libro = false;
  // Overrides the three break fields: when true, no `Rotura` is built even if they are filled.
  bool libro_verde = false;
  bool hay_testigos = false;
  bool libro_por_verificar = false;
  bool abriendo = false;
  std::optional<uint64_t> acta_elegida;
  std::optional<std::string> aviso_de_accion;
  std::optional<uint64_t> foco_de_accion;
  double desplazamiento_actas = 0.0;
  bool traer_acta_mostrada = true;
  Vista vista = Vista::Ayllu;

  // The placeholder shown until the first load arrives, as `Modelo::vacio` makes it.
  static Plano vacio(std::string notice) {
    // The view is set too, because a plain `Plano` starts on `Vista::Ayllu`.
    Plano p;
    p.abriendo = true;
    p.aviso = std::move(notice);
    p.vista = Vista::Asamblea;
    return p;
  }

  // Implicit, so a test can pass a `Plano` where a `Modelo` is expected. It is const and copies
  // from the fields, so one `Plano` can be changed and converted again.
  operator Modelo() const {
    Modelo m;
    modelo::Ventana& v = m.ventana;
    v.vista = vista;
    v.yo = yo;
    v.carpeta = carpeta;
    v.acta_elegida = acta_elegida;
    v.aviso_de_accion = aviso_de_accion;
    // An explicit `aviso_de_accion` takes precedence over `aviso`. While opening, the text belongs
    // to `Abriendo` instead and must not show up as an action's error as well.
    if (!aviso.empty() && !aviso_de_accion && !abriendo) v.aviso_de_accion = aviso;
    v.foco_de_accion = foco_de_accion;
    v.desplazamiento_actas = desplazamiento_actas;
    v.traer_acta_mostrada = traer_acta_mostrada;
    // Returns before any folder content is read, so flags such as `hay_libro` have no effect while
    // `abriendo` is true.
    if (abriendo) {
      m.leido = modelo::Abriendo{aviso};
      return m;
    }
    modelo::Leido l;
    l.alias_locales = alias_locales;
    l.semillas_danadas = semillas_danadas;
    if (constitucion_danada) {
      l.ayllu.estado = *constitucion_danada;
    } else if (hay_ayllu) {
      // Designated initializers must follow the order in which `Comunidad` declares its members;
      // the same holds for the other aggregates below.
      l.ayllu.estado = modelo::Comunidad{.umbral = umbral,
                                         .umbral_enmienda = umbral_enmienda,
                                         .sello_corto = sello_corto,
                                         .constitucion_firmada = constitucion_firmada,
                                         .miembros = miembros,
                                         .padron_danado = padron_danado};
    }
    if (asamblea_danada) {
      l.asamblea.estado = *asamblea_danada;
    } else if (hay_asamblea) {
      l.asamblea.estado = modelo::EnCurso{.id = asamblea_id.value_or(base::ByteArray<32>{}),
                                          .lugar = lugar,
                                          .convocante = convocante,
                                          .comienzo = comienzo,
                                          .antelacion = antelacion,
                                          .antelacion_segundos = antelacion_segundos,
                                          .quorum = quorum,
                                          .presentes = presentes,
                                          .puntos = puntos};
    }
    if (acta_danada) {
      l.acta.estado = *acta_danada;
    } else if (hay_acta) {
      std::optional<uint64_t> entrada = entrada_del_acta;
      // A case may say only that the minutes are entered: `acta_asentada` with no entry gives
      // entry 0. An explicit entry, say 3, is kept, and it counts even when the flag is false.
      if (acta_asentada && !entrada) entrada = 0;
      l.acta.estado = modelo::Minutas{.sello = sello_acta.value_or(base::ByteArray<32>{}),
                                      .firmantes = firmantes,
                                      .acta_con_umbral = acta_con_umbral,
                                      .resultados = resultados,
                                      .entrada_del_acta = entrada};
    }
    // Damage comes first, then pending verification, then the loaded book, so
    // `libro_por_verificar` hides `hay_libro` and its values.
    if (libro_danado) {
      l.libro = *libro_danado;
    } else if (libro_por_verificar) {
      l.libro = modelo::PorVerificar{};
    } else if (hay_libro) {
      // Without `libro_verde` and without a break field, `rotura` stays unset. With only
      // `libro_rojo` given, the break has an empty `Aviso` and entry `UINT64_MAX`, which stands
      // for no known entry; with `rotura` = 2, the entry is 2.
      modelo::Libro b{.altura = altura,
                      .actas_asentadas = actas_asentadas,
                      .actas = actas,
                      .hay_testigos = hay_testigos,
                      .testigo_danado = testigo_danado};
      // Red where the case says how: with its notice, its detail or where it breaks.
      if (!libro_verde && (libro_roto || !libro_rojo.empty() || rotura))
        b.rotura = modelo::Rotura{.aviso = libro_roto.value_or(Aviso{}),
                                  .entrada = rotura.value_or(UINT64_MAX),
                                  .dicha = rotura_dicha,
                                  .detalle = libro_rojo};
      l.libro = std::move(b);
    }
    m.leido = std::move(l);
    return m;
  }
};

}  // namespace ormelan_app::prueba
