// The book's screen: its verdict and figures, the row of its acts, and the shown act's
// certificate.
#include <dravel_widget_qr/qr.h>
#include <dravel_widget_scroll_row/scroll_row.h>
#include <fmt/format.h>

#include <memory>

#include "contraste.h"
#include "ormelan_app/vocabulario.h"
#include "pantallas.h"

namespace ormelan_app::vista {

namespace {

using dravel_flex::Length;

// Mixed into the shown act's focus key for its code, which its button already uses.
constexpr uint64_t kClaveConstancia = 0x636f'6e73'7461'6e63ull;

// What the book screen says while the book is verified.
constexpr std::string_view kVerificando =
    "verificando el libro: su veredicto sale en cuanto termine";

// The red verdict, as the card's reader hears it and as the card's name and the status bar
// begin; and where they give its own form.
constexpr std::string_view kRojo = "el libro verifica rojo";
// The same for a book that verifies and forked, or that holds less than its witness saw.
constexpr std::string_view kBifurcado = "el libro está bifurcado";
constexpr std::string_view kIncompleto = "el libro está incompleto";
std::string_view rojo_dicho(const modelo::Rotura& rotura) {
  switch (rotura.quiebre) {
    case modelo::Quiebre::Cadena:
      break;
    case modelo::Quiebre::Bifurcado:
      return kBifurcado;
    case modelo::Quiebre::Corto:
      return kIncompleto;
  }
  return kRojo;
}
std::string detalle_dicho(const modelo::Rotura& rotura) {
  return fmt::format("detalle: {}", rotura.detalle);
}
// What follows a red book's words: " · detalle: …", or nothing where there is no detail.
std::string tras_detalle(const modelo::Rotura& rotura) {
  return rotura.detalle.empty() ? "" : " · " + detalle_dicho(rotura);
}

// What the screen and its status bar say of a community with no book.
constexpr std::string_view kSinLibro = "no hay libro abierto";
// What the status bar says of a book lost or one that does not read, whose notice the screen
// shows in its place.
constexpr std::string_view kPerdido =
    "el libro se perdió: no está, y la carpeta guarda rastro de él";
constexpr std::string_view kIlegible =
    "el libro no se lee: no se asienta ninguna acta hasta que se lea";

// The book's verdict in one line, as the card names a green book.
constexpr std::string_view kVerde = "el libro verifica verde";

// The book's verdict in one line, as the screen's status bar tells it: a red book's in plain
// words, where its chain breaks and why, and the verdict's own form only after them, as the
// detail.
std::string veredicto_dicho(const Modelo& m) {
  const modelo::Rotura* rotura = m.rotura();
  if (!rotura) return std::string(kVerde);
  if (rotura->dicha.empty()) return fmt::format("{}: {}", rojo_dicho(*rotura), rotura->detalle);
  return fmt::format("{}: {}{}", rojo_dicho(*rotura), rotura->dicha, tras_detalle(*rotura));
}

// The book's state in one line, as the status bar tells it: its verdict; for a green book whose
// witness cannot be used, the witness's notice, which no entry passes; for one whose latest head
// is dated after this computer's clock, that it takes no act while the clock reads before it.
std::string estado_dicho(const Modelo& m) {
  const modelo::Libro* libro = m.libro();
  if (m.rotura() || !libro) return veredicto_dicho(m);
  if (libro->testigo_danado) return libro->testigo_danado->entero();
  if (libro->adelanto)
    return fmt::format(
        "{}, pero su última cabeza está fechada el {}, después del reloj de este equipo: no toma "
        "actas mientras este reloj marque antes",
        kVerde, modelo::fecha_exacta(libro->adelanto->cabeza));
  return std::string(kVerde);
}

// The book's verdict on a card that is a stop of the Tab order named by it. The screen's status
// bar tells the verdict; the card is no second one.
V tarjeta_veredicto(const Modelo& m, const Theme& t) {
  if (const modelo::Rotura* rotura = m.rotura()) {
    // A red book in plain words first: where the chain breaks and why, the file and the way
    // on; the verdict's own form follows as the detail.
    const std::string_view rojo = rojo_dicho(*rotura);
    const modelo::Aviso& aviso = rotura->aviso;
    // The card is named by the verdict and the notice's short sentence, if it opens with one,
    // which the reader hears first; the notice's words inside it tell the rest once, to the
    // reader that reads on as to the eye. The eye reads the short sentence above them.
    std::vector<V> palabras;
    if (!aviso.breve.empty())
      palabras.push_back(callado(a_la_izquierda(texto(aviso.breve, 15, t.fg_muted))));
    palabras.push_back(a_la_izquierda(
        con_orden(modelo::Aviso{.texto = aviso.texto, .orden = aviso.orden}, 15, t.fg_muted, t)));
    if (!rotura->detalle.empty())
      palabras.push_back(a_la_izquierda(texto(detalle_dicho(*rotura), 13, t.fg_muted)));
    V explicacion = que_envuelve(columna(4, std::move(palabras)));
    V card = tarjeta(fila_que_crece(60, 14, 12,
                                    lista(sin_cortar(texto("ROJO", 26, t.fg_text).aria_label(rojo)),
                                          std::move(explicacion))),
                     t.bg_panel_alt, 10);
    if (!aviso.breve.empty())
      return resumen(std::move(card), fmt::format("{}: {}", rojo, aviso.breve), "veredicto");
    return resumen(std::move(card), std::string(rojo), "veredicto");
  }
  std::string dicho = veredicto_dicho(m);
  return resumen(
      tarjeta(fila(60, 14, 12,
                   lista(texto("VERDE", 26, t.accent).aria_label(dicho),
                         texto("la cadena es íntegra y las delegaciones cierran", 15, t.fg_muted))),
              t.bg_panel_alt, 10),
      dicho, "veredicto");
}

// Why an act lacks its certificate when no fork and no head over a broken entry explains it:
// no head anchored it yet, or the local witness that held the head its entry anchored cannot
// be read here, or is gone. A book that takes entries (`asienta`) covers it again with the
// next one.
std::string sin_cobertura(const modelo::Libro& libro, bool asienta) {
  using Ausencia = modelo::Libro::Ausencia;
  constexpr std::string_view kDada = "la que ya se entregó no se vuelve falsa";
  const std::string luego = asienta ? fmt::format(
                                          "el próximo asiento ancla una cabeza nueva sobre todo "
                                          "el libro, que la cubre y emite su constancia; {}",
                                          kDada)
                                    : std::string(kDada);
  if (libro.testigo_danado)
    return fmt::format(
        "la cabeza que cubre esta acta está en el testigo local, que no se lee: hasta apartarlo "
        "no se emite aquí su constancia; {}",
        kDada);
  switch (libro.testigo_ausente) {
    case Ausencia::Ninguna:
      break;
    case Ausencia::Apartado:
      return fmt::format(
          "la cabeza que cubría esta acta no está entre las que se leen del testigo apartado: {}",
          luego);
    case Ausencia::Perdido:
      return fmt::format("la cabeza que cubría esta acta se perdió con testigo.pc: {}", luego);
    case Ausencia::SinCabezas:
      return fmt::format(
          "la cabeza que cubría esta acta no está en testigo.pc, que no guarda ninguna cabeza de "
          "este libro: no se emite aquí su constancia; {}",
          kDada);
  }
  return "esta acta todavía no quedó cubierta por una cabeza anclada: hasta que se ancle, no hay "
         "contra qué probarla y no se puede emitir su constancia";
}

// What stands behind the book's heads on this computer, in one line: the local witness, what
// became of it when the book's acts were anchored in it and it no longer holds their heads, or
// no witness at all.
std::string respaldo(const modelo::Libro& libro, bool verde) {
  using Ausencia = modelo::Libro::Ausencia;
  if (libro.hay_testigos)
    return "anclado a un testigo local. Un despliegue serio publica la cabeza a testigos "
           "independientes — sin eso, la única defensa contra quien controla el nodo es la "
           "costumbre.";
  if (libro.testigo_danado)
    return "el testigo local no se lee: hasta apartarlo, ninguna de sus cabezas respalda aquí "
           "las actas.";
  const std::string_view nueva =
      verde ? ", y el próximo asiento empieza una lista de testigos nueva." : ".";
  switch (libro.testigo_ausente) {
    case Ausencia::Ninguna:
      break;
    case Ausencia::Apartado:
      return fmt::format(
          "testigo local apartado: sus cabezas que se leen siguen respaldando las actas que "
          "cubren{}",
          nueva);
    case Ausencia::Perdido:
      return fmt::format(
          "testigo local perdido: falta testigo.pc, donde cada asiento anclaba su cabeza. Las "
          "constancias ya entregadas no se vuelven falsas{}",
          nueva);
    case Ausencia::SinCabezas:
      return "testigo.pc no guarda ninguna cabeza de este libro, aunque cada asiento anclaba la "
             "suya en él: ningún testigo de esta carpeta respalda sus actas.";
  }
  return verde ? "SIN testigos: la cadena es íntegra, pero nadie de afuera la respalda."
               : "SIN testigos: nadie de afuera respalda la cadena.";
}

// The certificate of the shown act: its QR code with the caption, or why there is none.
void constancia(const Modelo& m, const modelo::FilaActa& acta, const Theme& t,
                std::vector<V>& out) {
  // Every certificate of a book that forked verifies red against its witness: it gives none.
  const modelo::Rotura* rotura = m.rotura();
  if (!acta.token && rotura && rotura->quiebre == modelo::Quiebre::Bifurcado) {
    out.push_back(texto(
        "el libro se bifurcó: no emite la constancia de esta acta, y las que ya se entregaron dan "
        "ROJO contra su testigo",
        13, t.fg_muted));
    return;
  }
  // In a red book an act before the break has no certificate when every head that covers it
  // covers the broken entry too: a proof cut from that part would not hold. Where the witness
  // holds no head of the book, what became of it is what explains it.
  const modelo::Libro& libro = *m.libro();
  const bool sin_sus_cabezas =
      libro.testigo_danado || libro.testigo_ausente != modelo::Libro::Ausencia::Ninguna;
  if (!acta.token && rotura && rotura->quiebre == modelo::Quiebre::Cadena && !sin_sus_cabezas) {
    out.push_back(
        texto("ninguna cabeza anclada cubre esta acta sin cubrir también la entrada que rompe la "
              "cadena: este libro no emite su constancia, y la que ya se entregó sigue valiendo",
              13, t.fg_muted));
    return;
  }
  if (!acta.token) {
    out.push_back(texto(sin_cobertura(libro, !rotura), 13, t.fg_muted));
    return;
  }
  // Every frame of the book screen draws the same code: the model keeps the last one.
  const std::shared_ptr<const modelo::Guardado::Codigo> codigo_guardado =
      m.guardado.codigo(*acta.token);
  const modelo::Guardado::Codigo& matriz = *codigo_guardado;
  if (!matriz) {
    out.push_back(
        texto("la constancia no entra en un código; se lleva como texto", 13, t.fg_muted));
    return;
  }
  // 200 pixels, or what a dense code needs to keep three pixels a module; named for what it
  // is, focusable, and described by how to take its token, which Ctrl+C copies: the token is
  // four hundred characters that no reader should say unasked.
  constexpr size_t kSilencio = 4;
  const float lado = dravel_widget_qr::qr_side(matriz->ancho, kSilencio, 200);
  const std::string nombre = fmt::format("constancia del acta nº {}", acta.numero);
  V codigo = dravel_widget_qr::qr_view_ext<Msg>(matriz->ancho, matriz->modulos, 200, kSilencio);
  codigo.style.size.width = Length::px(lado);
  codigo.focus_key = clave_de_constancia(acta.numero);
  codigo.semantics->label = std::make_shared<const std::string>(nombre + ", código QR");
  codigo.semantics->description = std::make_shared<const std::string>("Ctrl+C copia el token");
  codigo = std::move(codigo).copy_text(*acta.token);
  V leyenda = columna(
      6, lista(a_la_izquierda(texto(nombre, 15, t.fg_text)),
               a_la_izquierda(frase({{"Cualquiera puede comprobar esta acta con este código, sin "
                                      "cuenta y sin permiso de nadie: se lee con "},
                                     orden("ormelan verificar"),
                                     {"."}},
                                    13, t.fg_muted, t))));
  leyenda = que_envuelve(std::move(leyenda));
  V fila_codigo =
      caja({std::nullopt, 0.0f, 16.0f, false}, lista(std::move(codigo), std::move(leyenda)));
  out.push_back(std::move(fila_codigo));
}

// The acts row: buttons at least 150 wide, 8 apart, inside a padding of 14 on either side.
constexpr float kAnchoActaMinimo = 150.0f;
constexpr float kHuecoActas = 8.0f;
constexpr float kRellenoActas = 14.0f;
constexpr float kAltoActa = 34.0f;
// What a label keeps clear of its button's edge on either side.
constexpr float kRellenoEtiqueta = 12.0f;
constexpr float kTamanoEtiqueta = 15.0f;

// The label of an act's button, from its number and its kind; the samples the row measures
// are labels too, so that the widest of them is as wide as any label.
template <typename Numero>
std::string etiqueta_de_acta(const Numero& numero, std::string_view tipo) {
  return fmt::format("nº {} · {}", numero, tipo);
}

// The labels the first layout pass measures for the row: for each kind of act, its label
// with the largest number's count of digits, all of one digit, for each digit. The widest of
// them is as wide as any label of the book.
std::vector<V> muestras_de_etiquetas(const Modelo& m) {
  // Every frame of the book screen looks over the same acts: the model keeps what it found.
  const std::shared_ptr<const modelo::Guardado::Tipos> visto = m.guardado.tipos(m.actas());
  const size_t cifras = fmt::formatted_size("{}", visto->mayor);
  std::vector<V> muestras;
  muestras.reserve(visto->tipos.size() * 10);
  for (std::string_view tipo : visto->tipos)
    for (char d = '0'; d <= '9'; ++d)
      muestras.push_back(
          sin_cortar(texto(etiqueta_de_acta(std::string(cifras, d), tipo), kTamanoEtiqueta, {})));
  return muestras;
}

}  // namespace

// The focus key of the code of act `numero`.
uint64_t clave_de_constancia(uint64_t numero) {
  return clave_de_foco(msg::ElegirActa{numero}) ^ kClaveConstancia;
}

std::optional<uint64_t> acta_mostrada(const Modelo& m) { return m.acta_elegida(); }

namespace {

// Where in `m.actas` the act numbered `mostrada` lies, if the book lists it. The numbers
// are the entries' own, one to an act, and the shown act is most often the last.
std::optional<size_t> indice_de(const Modelo& m, std::optional<uint64_t> mostrada) {
  const auto& actas = m.actas();
  for (size_t i = actas.size(); i-- > 0;)
    if (actas[i].numero == mostrada) return i;
  return std::nullopt;
}

// The acts row, with the shown act's number and its place in `m.actas` found by the caller.
V fila_de_actas(const Modelo& m, const Theme& t, std::optional<uint64_t> mostrada,
                std::optional<size_t> indice) {
  // A book may list thousands of acts: the row scrolls sideways and builds, once its width
  // is known, only the buttons in sight and past either edge, the first, the last and the
  // shown one, where the keys of the row may take the focus. The buttons are as wide as the
  // widest label.
  namespace fila = dravel_widget_scroll_row;
  fila::ScrollRow<Msg> r;
  r.count = m.actas().size();
  r.metrics = {kAnchoActaMinimo, kRellenoEtiqueta, kHuecoActas, kRellenoActas, kAltoActa};
  r.samples = muestras_de_etiquetas(m);
  r.offset = m.ventana.desplazamiento_actas;
  r.kept = indice;
  r.reveal = m.ventana.traer_acta_mostrada ? fila::Reveal::Kept : fila::Reveal::No;
  // Tab enters the row at the shown act.
  if (mostrada) r.entry = clave_de_foco(msg::ElegirActa{*mostrada});
  // The thumb, as the scroll areas draw theirs, on the window's background.
  r.thumb = que_contraste(t.fg_muted, t.bg_app, kControlMinimo, t);
  // The buttons are built within the frame whose view holds the row, while the model lives;
  // the theme they are given may be a temporary of the view's caller, so they keep a copy.
  r.item = [m = &m, t = t, mostrada](size_t i, float ancho) {
    const modelo::FilaActa& acta = m->actas()[i];
    const bool elegida = mostrada == acta.numero;
    // As wide as the widest label and its padding: each label on one line.
    V b = boton(etiqueta_de_acta(acta.numero, acta.tipo), ancho,
                elegida ? t.bg_panel_alt : t.bg_button, elegida ? t.accent : t.fg_text,
                msg::ElegirActa{acta.numero});
    // Built after the view's contrast pass, the buttons take theirs here; the row lies on
    // the window's background.
    ajustar_contraste(b, t.bg_app, t);
    return b;
  };
  r.scrolled = [](double x) { return Msg(msg::DesplazarActas{x}); };
  return fila::scroll_row(std::move(r));
}

}  // namespace

V actas_del_libro(const Modelo& m, const Theme& t) {
  const std::optional<uint64_t> mostrada = acta_mostrada(m);
  return fila_de_actas(m, t, mostrada, indice_de(m, mostrada));
}

V panel_libro(const Modelo& m, const Theme& t) {
  if (m.libro_por_verificar()) {
    return enfocable(texto(kVerificando, 15, t.fg_muted), "verificando el libro");
  }
  if (const modelo::Aviso* danada = m.constitucion_danada())
    return danado(*danada, t, "constitución dañada");
  if (const modelo::Aviso* danado_ = m.libro_danado())
    return danado(*danado_, t, m.libro_perdido() ? "libro perdido" : "libro dañado");
  const modelo::Libro* leido = m.libro();
  if (!leido && !m.hay_ayllu()) return sin_ayllu(t);
  if (!leido)
    return enfocable(frase({{kSinLibro},
                            {". Se abre una vez, con la gestión del ayllu:\n"},
                            orden("ormelan libro abrir --operador <alias> --firman <a,b>")},
                           15, t.fg_muted, t),
                     "sin libro");
  const modelo::Libro& libro = *leido;
  const bool verde = !libro.rotura;
  std::vector<V> hijos;
  hijos.push_back(tarjeta_veredicto(m, t));
  // The figures, and beside them what stands behind the head they count, wrapped in the room
  // they leave: on one row, so that the shown act's code fits under the acts row in the
  // window's first size. A red book's chain is not whole: without witnesses, only the want
  // of them is told.
  V testigos = que_envuelve(texto(respaldo(libro, verde), 14, t.fg_muted));
  testigos.style.margin.left = Length::px(14);
  // Each figure read with its word, as one text: a reader's review does not part a figure
  // from its word when their sizes differ.
  V cifras = caja(
      {std::nullopt, 14, 10, true},
      lista(callado(sin_cortar(texto("altura", 14, t.fg_muted))),
            sin_cortar(texto(numero(libro.altura), 18, t.fg_text)
                           .aria_label(fmt::format("altura {}", libro.altura))),
            callado(sin_cortar(texto("actas asentadas", 14, t.fg_muted))),
            sin_cortar(texto(numero(libro.actas_asentadas), 18, t.fg_text)
                           .aria_label(fmt::format("actas asentadas {}", libro.actas_asentadas))),
            std::move(testigos)));
  cifras.style.min_size.height = Length::px(34);
  hijos.push_back(std::move(cifras));
  // A witness that cannot be used takes no entry; the status bar says so in its words.
  if (libro.testigo_danado) hijos.push_back(danado(*libro.testigo_danado, t, "testigo dañado"));
  // A head dated after this computer's clock holds every entry while the clock reads before it.
  // An entry refused for it says so in the notice line, whose words the screen does not repeat.
  if (verde && libro.adelanto && !dicho_en_la_linea(m, libro.adelanto->aviso))
    hijos.push_back(danado(libro.adelanto->aviso, t, "cabeza adelantada"));
  if (libro.actas.empty()) {
    // A red book may hold acts past its break, which did not verify; a shorter one lacks the
    // acts its witness saw, which its notice names.
    const modelo::Quiebre quiebre = verde ? modelo::Quiebre::Cadena : libro.rotura->quiebre;
    hijos.push_back(texto(verde ? "todavía no hay actas asentadas. Se asientan al "
                                  "cerrar una asamblea."
                          : quiebre == modelo::Quiebre::Corto
                              ? "este libro no guarda ninguna de las actas que "
                                "vio el testigo local."
                          : quiebre == modelo::Quiebre::Bifurcado
                              ? "este libro no guarda ninguna acta."
                              : "ninguna acta verifica antes de la entrada que rompe la cadena.",
                          14, t.fg_muted));
    return columna(10, std::move(hijos));
  }
  hijos.push_back(texto("LAS ACTAS Y SU CONSTANCIA", 12, t.fg_muted));
  // The shown act, found once for the row and its certificate.
  const std::optional<uint64_t> mostrada = acta_mostrada(m);
  const std::optional<size_t> indice = indice_de(m, mostrada);
  hijos.push_back(fila_de_actas(m, t, mostrada, indice));
  if (indice) constancia(m, libro.actas[*indice], t, hijos);
  return columna(10, std::move(hijos));
}
std::string estado_de_libro(const Modelo& m) {
  if (m.libro_por_verificar()) return std::string(kVerificando);
  if (const modelo::Aviso* danada = m.constitucion_danada()) return danada->texto;
  // The screen shows the notice of a book lost or unreadable; the status bar tells the state.
  if (m.libro_danado()) return std::string(m.libro_perdido() ? kPerdido : kIlegible);
  if (!m.hay_libro() && !m.hay_ayllu()) return std::string(kSinAyllu);
  if (!m.hay_libro()) return std::string(kSinLibro);
  return estado_dicho(m);
}

}  // namespace ormelan_app::vista
