// The assembly room: the quorum, each item with its vote and tally, and the close.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>

#include "ormelan_app/vocabulario.h"
#include "pantallas.h"

namespace ormelan_app::vista {

namespace {

using dravel_compositor::kRoleHeading;
using dravel_flex::FlexDirection;
using dravel_flex::Length;

// Pieces of a line that wrap between them and never inside one, a space apart: a narrow
// window breaks the line where the pieces meet, so that no count is parted from its word.
V en_piezas(std::vector<std::string> piezas, float tamano, Color color) {
  std::vector<V> hijos;
  hijos.reserve(piezas.size());
  for (std::string& pieza : piezas)
    hijos.push_back(sin_cortar(texto(std::move(pieza), tamano, color)));
  V v = caja({std::nullopt, 0.0f, 0.0f, true}, std::move(hijos));
  v.style.size.width = Length::automatic();
  v.style.flex_wrap = dravel_flex::FlexWrap::Wrap;
  // About the width of a space at that size.
  v.style.gap.width = Length::px(tamano * 0.28f);
  v.style.flex_shrink = 1.0f;
  return v;
}

// Minutes that are there close the assembly, even when they cannot be read.
bool cerrada(const Modelo& m) { return m.hay_acta() || m.acta_danada(); }

// The assembly in course, of a room that shows one.
const modelo::EnCurso& en_curso(const Modelo& m) { return *m.asamblea(); }

// What the room shows in place of the closing button while the roll cannot be read.
constexpr std::string_view kSinPadron = "sin el padrón no se puede cerrar la asamblea";

// What the room shows in place of presence and vote controls once the minutes exist.
constexpr std::string_view kSalaCerrada = "la asamblea está cerrada: el acta tiene el escrutinio";

// What the room says of the member chosen once they voted, and of their envelope once opened:
// on the item's line, and in what a reader is told of the item's card.
constexpr std::string_view kYaVotaste = "ya votaste";
constexpr std::string_view kSobreAbierto = "tu sobre está abierto";

// Whether the assembly may close, as its verdict is written.
std::string_view veredicto_de_quorum(const Modelo& m) {
  return quorum_alcanzado(m) ? "HAY QUÓRUM" : "SIN QUÓRUM";
}

// The quorum as the room's card and its status bar say it: the verdict, then who is present
// against the quorum.
std::string quorum_dicho(const Modelo& m) {
  return fmt::format("{} — {} de {} presentes · quórum {}", veredicto_de_quorum(m),
                     en_curso(m).presentes, m.miembros().size(), en_curso(m).quorum);
}

V tarjeta_quorum(const Modelo& m, const Theme& t) {
  const bool hay = quorum_alcanzado(m);
  const std::string dicho = quorum_dicho(m);
  // The verdict is one word pair: a narrow window wraps the count beside it, never it.
  std::vector<V> hijos = lista(
      sin_cortar(texto(veredicto_de_quorum(m), 24, hay ? t.fg_text : t.accent).aria_label(dicho)),
      // The verdict's text tells the count too.
      callado(
          en_piezas({fmt::format("{} de {} presentes", en_curso(m).presentes, m.miembros().size()),
                     fmt::format("· quórum {}", en_curso(m).quorum)},
                    16, t.fg_muted)),
      espaciador());
  std::string nombre = dicho;
  // Only a member whose seed here gives their own key acts: for anyone else every screen
  // says why, above the panel.
  if (m.yo_actua()) {
    if (m.yo_presente()) {
      hijos.push_back(texto("firmaste tu presencia", 14, t.fg_muted));
      nombre += " · firmaste tu presencia";
    } else if (cerrada(m)) {
      hijos.push_back(texto(kSalaCerrada, 14, t.fg_muted));
      nombre += std::string(" · ") + std::string(kSalaCerrada);
    } else {
      hijos.push_back(boton("estoy presente", 150, t.accent, t.bg_app,
                            msg::Asistir{*m.yo(), modelo::visto_en(m)})
                          .aria_label(fmt::format("estoy presente: {}", *m.yo())));
    }
  }
  return resumen(
      tarjeta(fila(58, 14, 12, std::move(hijos)), hay ? t.bg_panel_alt : t.bg_selected, 10),
      std::move(nombre), "quórum");
}

// The minutes' result of the item with the key, if they hold one.
const modelo::FilaResultado* resultado_de(const Modelo& m, std::string_view clave) {
  const auto& resultados = m.resultados();
  const auto r = std::find_if(resultados.begin(), resultados.end(),
                              [&](const modelo::FilaResultado& f) { return f.punto == clave; });
  return r != resultados.end() ? &*r : nullptr;
}

// Whether nothing of the item's vote is counted yet.
bool nada_contado(const modelo::FilaPunto& p) {
  return uint64_t{p.a_favor} + p.en_contra + p.abstenciones == 0;
}

// The sealed envelopes of an item voted in secret that wait to be opened while the assembly is
// open: every one not opened yet, or opened by an opening that does not open it, which its
// voter may open again, but those a later envelope of their voter replaced, which nobody
// opens. None once the assembly is closed, when they are left out for good.
uint32_t sobres_por_abrir(const Modelo& m, const modelo::FilaPunto& p) {
  if (!p.secreta || cerrada(m)) return 0;
  return p.sin_contar - std::min(p.sin_contar, p.sobres_reemplazados);
}

// Where the item's vote is heading while the assembly is open; an item with nothing counted
// yet is heading nowhere, and one whose only votes are sealed envelopes goes where their
// opening takes it.
std::string_view rumbo(const Modelo& m, const modelo::FilaPunto& p) {
  if (nada_contado(p))
    return sobres_por_abrir(m, p) > 0 ? "se sabrá al abrir los sobres" : "sin votos todavía";
  return p.a_favor > p.en_contra ? "va aprobada" : "no aprobada";
}

// What the tally leaves out, and why: the envelopes that wait to be opened, while they may
// still be; otherwise the ballots and envelopes not counted.
std::string sin_contar_dicho(const Modelo& m, const modelo::FilaPunto& p) {
  if (const uint32_t n = sobres_por_abrir(m, p)) {
    return modelo::contado(n, "sobre por abrir", "sobres por abrir");
  }
  return fmt::format(
      "{} sin contar ({})", p.sin_contar,
      p.secreta ? "sobres sin abrir o mal abiertos" : "no estaba, repitió o firma ajena");
}

// What the tally says of the item: while the assembly is open where the vote is heading;
// once it is closed the result the minutes hold, `r`, which stands.
V desenlace(const Modelo& m, const modelo::FilaPunto& p, const modelo::FilaResultado* r,
            const Theme& t) {
  if (!m.hay_acta())
    return p.a_favor > p.en_contra ? texto(rumbo(m, p), 16, t.accent)
                                   : texto(rumbo(m, p), 16, t.fg_muted);
  if (!r) return texto("sin resultado en el acta", 16, t.fg_muted);
  return texto(desenlace_dicho(*r), 16, r->aprobada ? t.accent : t.fg_muted);
}

V fila_cuenta(const Modelo& m, const modelo::FilaPunto& p, const modelo::FilaResultado* r,
              const Theme& t) {
  return fila(
      46, 14, 18,
      // Each count is read with its word beside it; the card's name tells the tally.
      // The counts keep their line; where the row is narrow, the outcome wraps.
      lista(sin_cortar(texto(numero(p.a_favor), 30, t.accent)),
            sin_cortar(texto("a favor", 14, t.fg_muted)),
            sin_cortar(texto(numero(p.en_contra), 30, t.fg_text)),
            sin_cortar(texto("en contra", 14, t.fg_muted)),
            sin_cortar(texto(numero(p.abstenciones), 30, t.fg_muted)),
            sin_cortar(texto(p.abstenciones == 1 ? "abstención" : "abstenciones", 14, t.fg_muted)),
            espaciador(), desenlace(m, p, r, t)));
}

// Where the item stands, as its card tells it after the item's title: its state and, once
// voted, the tally and where it is heading (closed, the result the minutes hold, `resultado`).
std::string estado_de_tarjeta(const Modelo& m, const modelo::FilaPunto& p,
                              const modelo::FilaResultado* resultado) {
  std::string nombre = p.estado_dicho();
  if (p.se_vota && p.tiene_propuesta) {
    // Open, where the vote is heading; closed, the result the minutes hold.
    if (resultado)
      nombre += fmt::format(" · {}", desenlace_dicho(*resultado));
    else if (!m.hay_acta())
      nombre += fmt::format(" · {}", rumbo(m, p));
    // The envelopes still to open, as their line says them, once the state does not; or how
    // many the tally left out.
    if (sobres_por_abrir(m, p) > 0) {
      if (!nada_contado(p)) nombre += " · " + sin_contar_dicho(m, p);
    } else if (p.sin_contar > 0) {
      nombre += fmt::format(" · {} sin contar", p.sin_contar);
    }
  }
  return nombre;
}

// Where the focus lands once the member voted by show of hands or sealed an envelope: the line
// that says so, under the key of the vote button pressed (which the update function keeps), so
// that the reader hears the vote taken and the item's card as it now stands, and not the card
// with its proposal once more. Named with the card's name, it tells the card's change too.
V ya_votaste(const Modelo& m, const modelo::FilaPunto& p, const std::string& yo, const Theme& t) {
  V linea = texto(kYaVotaste, 14, t.fg_muted)
                .aria_label(fmt::format("{} · {}: {}", kYaVotaste, p.titulo,
                                        estado_de_tarjeta(m, p, nullptr)));
  const std::optional<uint64_t>& pulsado = m.ventana.foco_de_accion;
  if (pulsado)
    for (uint8_t eleccion = 0; eleccion < 3; ++eleccion)
      if (clave_de_foco(msg::Votar{yo, p.clave, eleccion, modelo::visto_en(m, &p)}) == *pulsado)
        return con_foco(std::move(linea), *pulsado);
  return enfocable(std::move(linea), "ya votaste:" + p.clave);
}

// What the member chosen, `propio` on the item, may do on an item voted here.
std::vector<V> controles(const Modelo& m, const modelo::FilaPunto& p,
                         const modelo::VotoPropio& propio, const Theme& t) {
  const std::string& yo = propio.alias;
  // Closed: the minutes hold the tally, and nothing here may add to it.
  if (cerrada(m)) return lista(texto(kSalaCerrada, 14, t.fg_muted));
  if (!m.yo_presente()) return lista(texto("firmá tu presencia para votar", 14, t.fg_muted));
  // An envelope that no file here opens is voted again: the new envelope is the vote.
  if (!propio.ya_vote || propio.sobre_danado) {
    constexpr std::array<std::string_view, 3> kOpciones = {"a favor", "en contra", "me abstengo"};
    std::vector<V> botones;
    // Named by what they do alone: they sit inside the item's card, which names the item.
    for (uint8_t eleccion = 0; eleccion < kOpciones.size(); ++eleccion)
      botones.push_back(boton(std::string(kOpciones[eleccion]), 118, t.bg_panel_alt, t.fg_text,
                              msg::Votar{yo, p.clave, eleccion, modelo::visto_en(m, &p)}));
    return botones;
  }
  if (!p.secreta) return lista(ya_votaste(m, p, yo, t));
  // Opening it again adds the same opening once more: the button says so, beside what was
  // done.
  const std::string_view abrir =
      propio.sobre_abierto ? "abrir mi sobre otra vez" : "abrir mi sobre";
  std::vector<V> hijos;
  hijos.push_back(propio.sobre_abierto ? texto(kSobreAbierto, 14, t.fg_muted)
                                       : ya_votaste(m, p, yo, t));
  hijos.push_back(boton(std::string(abrir), propio.sobre_abierto ? 200 : 140, t.bg_row_hover,
                        t.fg_text, msg::AbrirSobre{yo, p.clave, modelo::visto_en(m, &p)}));
  return hijos;
}

V tarjeta_punto(const Modelo& m, const modelo::FilaPunto& vivo, const Theme& t) {
  // Once closed, the item shows the counts its result was drawn from: only then is the row
  // copied, to take them.
  const modelo::FilaResultado* resultado = m.hay_acta() ? resultado_de(m, vivo.clave) : nullptr;
  std::optional<modelo::FilaPunto> cerrado;
  if (resultado) {
    cerrado.emplace(vivo);
    cerrado->a_favor = resultado->a_favor;
    cerrado->en_contra = resultado->en_contra;
    cerrado->abstenciones = resultado->abstenciones;
  }
  const modelo::FilaPunto& p = cerrado ? *cerrado : vivo;
  // What the member chosen did on it, worked out for each member by the load: another choice
  // shows the new member's own at once.
  const modelo::VotoPropio* propio = m.yo_actua() ? p.de(m.yo()) : nullptr;
  std::vector<V> filas;
  filas.push_back(fila_que_crece(
      30, 14, 10,
      lista(
          sin_cortar(texto(p.clave, 15, t.fg_muted)),
          que_envuelve(
              texto(p.titulo, 19, t.fg_text).role(kRoleHeading).aria_level(2).aria_label(p.titulo)),
          sin_cortar(texto(p.estado_dicho(), 15, p.se_vota ? t.fg_text : t.fg_muted)))));
  if (!p.propuesta.empty())
    filas.push_back(fila(26, 14, 0, lista(texto(p.propuesta, 14, t.fg_muted))));
  if (p.se_vota && p.tiene_propuesta) {
    filas.push_back(fila_cuenta(m, p, resultado, t));
    const uint64_t suma = uint64_t{p.a_favor} + p.en_contra + p.abstenciones;
    const float total = suma == 0 ? 1.0f : static_cast<float>(suma);
    filas.push_back(fila(
        8, 14, 0, lista(barra(static_cast<float>(p.a_favor) / total, t.accent, t.bg_row_hover))));
    if (p.sin_contar > 0) {
      // Envelopes all still sealed: the item's state says how many, and a reader is told once.
      V linea = texto(sin_contar_dicho(m, p), 13, t.fg_muted);
      if (sobres_por_abrir(m, p) > 0 && nada_contado(p)) linea = callado(std::move(linea));
      filas.push_back(fila(22, 14, 0, lista(std::move(linea))));
    }
    if (propio && propio->sobre_danado) {
      V aviso = danado(*propio->sobre_danado, t, "sobre dañado:" + p.clave);
      aviso.style.padding.left = aviso.style.padding.right = Length::px(14);
      filas.push_back(std::move(aviso));
    }
    if (propio) {
      V fila_controles = fila(44, 14, 10, controles(m, p, *propio, t));
      // The opened envelope, told when it opens: the news of "abrir mi sobre".
      if (const std::string abierto = p.sobre_abierto_dicho(*propio);
          !abierto.empty() && !m.hay_acta())
        fila_controles = std::move(fila_controles).aria_label(abierto).aria_live();
      filas.push_back(std::move(fila_controles));
    }
  }
  // The card as the reader hears it, the group its controls sit in: the item, where it
  // stands and, once voted, the tally and where it is heading; its proposal, a text inside
  // it, is read after its name. Its changes away from the focus are told. What the user did
  // is its description: the name is the item's, the same whoever is chosen.
  std::string nombre = fmt::format("{}: {}", p.titulo, estado_de_tarjeta(m, p, resultado));
  V card = resumen(
      tarjeta(caja({std::nullopt, 0.0f, 2.0f, false, FlexDirection::Column}, std::move(filas)),
              t.bg_panel_alt, 10),
      std::move(nombre), "punto:" + p.clave);
  // While the assembly is open a card tells its changes (a vote counted); once it is closed
  // what each item decided stays on its card, and the close is told in one line.
  if (!cerrada(m)) card = std::move(card).aria_live();
  if (p.se_vota && p.tiene_propuesta && propio && m.yo_presente() && propio->ya_vote)
    card = std::move(card).aria_description(p.secreta && propio->sobre_abierto
                                                ? fmt::format("{} · {}", kYaVotaste, kSobreAbierto)
                                                : std::string(kYaVotaste));
  return card;
}
// What the close decided and where its minutes stand, in one line: how many of the items voted
// passed, then the signatures the minutes still wait for, signed and waiting to be entered,
// or in the book.
std::string donde_esta_el_acta(const Modelo& m) {
  const modelo::Minutas& acta = *m.acta();
  std::string linea = "asamblea cerrada: ";
  if (!acta.resultados.empty()) {
    const auto aprobados = std::count_if(acta.resultados.begin(), acta.resultados.end(),
                                         [](const modelo::FilaResultado& r) { return r.aprobada; });
    linea += fmt::format("{} de {} {}; ", aprobados, acta.resultados.size(),
                         acta.resultados.size() == 1 ? "punto aprobado" : "puntos aprobados");
  }
  if (const std::optional<std::string> roto = acta_en_libro_roto(m))
    return linea + "el acta " + *roto;
  const modelo::Rotura* rotura = m.rotura();
  if (m.acta_asentada() && rotura && rotura->quiebre == modelo::Quiebre::Bifurcado)
    return linea +
           "el acta está en el libro, que se bifurcó: su constancia da ROJO contra el "
           "testigo local";
  if (m.acta_asentada() && rotura && rotura->quiebre == modelo::Quiebre::Corto)
    return linea + "el acta está en el libro, que está incompleto";
  if (m.acta_asentada()) return linea + "el acta está en el libro";
  // Entered into the book this folder lost, or lost part of, or cannot read: the book is what
  // waits.
  if (acta.asentada_sin_libro && m.libro_ilegible())
    return linea + "el acta ya se asentó, pero el libro no se lee";
  const std::string_view libro_dicho = m.libro_perdido() ? "se perdió" : "está incompleto";
  if (acta.asentada_sin_libro)
    return linea + fmt::format("el acta ya se asentó, pero el libro {} y no la tiene", libro_dicho);
  if (m.libro_incompleto())
    return linea + fmt::format("el libro {}: no se sabe si el acta ya se asentó", libro_dicho);
  if (!acta.acta_con_umbral) {
    const uint64_t umbral = m.umbral();
    const uint64_t faltan = umbral > acta.firmantes ? umbral - acta.firmantes : 0;
    if (faltan == 0) return linea + "el acta espera sus firmas";
    return linea + fmt::format("el acta espera {}{}", modelo::contado(faltan, "firma", "firmas"),
                               acta.firmantes > 0 ? " más" : "");
  }
  if (m.libro_por_verificar()) return linea + "el acta está firmada; el libro se está verificando";
  if (rotura && rotura->quiebre == modelo::Quiebre::Bifurcado)
    return linea + "el acta está firmada; el libro se bifurcó y no la toma";
  if (rotura) return linea + "el acta está firmada; el libro no verifica y no la toma";
  if (m.libro_danado()) return linea + "el acta está firmada; el libro no se lee y no la toma";
  if (!m.hay_libro()) return linea + "el acta está firmada; no hay libro donde asentarla";
  return linea + "el acta está firmada y falta asentarla en el libro";
}

}  // namespace

bool quorum_alcanzado(const Modelo& m) { return en_curso(m).presentes >= en_curso(m).quorum; }

V panel_sala(const Modelo& m, const Theme& t) {
  if (!m.hay_asamblea()) return panel_convocatoria(m, t);
  std::vector<V> hijos;
  hijos.push_back(tarjeta_quorum(m, t));
  for (const auto& punto : m.puntos()) hijos.push_back(tarjeta_punto(m, punto, t));
  // In place of the closing button, which would be refused: the minutes are there and cannot
  // be read.
  if (const modelo::Aviso* danada = m.acta_danada()) {
    hijos.push_back(danado(*danada, t, "acta dañada"));
    return columna(10, std::move(hijos));
  }
  std::vector<V> cierre = lista(espaciador());
  if (!m.hay_acta() && m.padron_danado())
    // The roll the minutes are made with cannot be read: the notice above the panel says why.
    cierre.push_back(enfocable(texto(kSinPadron, 14, t.fg_muted), "sin padrón"));
  else if (m.hay_acta())
    // Where the closing button stood, what closing did and where its minutes are: the focus
    // lands here. The status bar says the same, and is what tells it away from the focus.
    cierre.push_back(enfocable(texto(donde_esta_el_acta(m), 14, t.fg_muted), "cerrada"));
  else if (quorum_alcanzado(m))
    cierre.push_back(
        boton("cerrar la asamblea", 180, t.accent, t.bg_app, msg::Cerrar{modelo::visto_en(m)}));
  else
    cierre.push_back(texto("sin quórum no se puede cerrar", 14, t.fg_muted));
  hijos.push_back(fila(48, 14, 10, std::move(cierre)));
  // Minutes in an entry of the book that does not verify: the book's notice, as the minutes'
  // screen shows it. The status bar says in its own short words where the minutes lie, and
  // that the book breaks there: the notice is read where it stands, never told besides it.
  if (acta_en_libro_roto(m))
    hijos.push_back(danado(m.rotura()->aviso, t, "libro roto").aria_live(false));
  return columna(10, std::move(hijos));
}
std::string estado_de_sala(const Modelo& m) {
  if (!m.hay_asamblea()) return estado_de_convocatoria(m);
  if (m.hay_acta()) return donde_esta_el_acta(m);
  if (const modelo::Aviso* danada = m.acta_danada()) return danada->texto;
  return quorum_dicho(m);
}

}  // namespace ormelan_app::vista
