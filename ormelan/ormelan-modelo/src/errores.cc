/*
 * Turns a refused or failed action into the Spanish text that the notice shows. `Rechazo::display`
 * looks up the sentence for its motive in the table and fills the placeholders from the refusal's
 * own fields. `ErrorAccion::display` sits on top of it and gives one text for whichever kind of
 * error it holds, a system error code included. Nothing here keeps state, so the same error reads
 * the same each time.
 */
#include <base/nombres.h>
#include <base/texto.h>
#include <fmt/format.h>
#include <ormelan_modelo/errores.h>
#include <ormelan_modelo/modelo.h>

namespace ormelan_app::modelo {

namespace {

// Every refusal's text, as the notice shows it. The placeholders are the values `Rechazo`
// carries, as its fields say.
constexpr auto kTextos = base::nombres<Motivo>({
    {Motivo::CerradaPresencia,
     "la asamblea ya está cerrada: su acta fijó las presencias y no se firma otra"},
    {Motivo::CerradaVoto,
     "la asamblea ya está cerrada: su acta tiene el escrutinio y no se vota más"},
    {Motivo::CerradaApertura,
     "la asamblea ya está cerrada: su acta tiene el escrutinio y no se abren más sobres"},
    {Motivo::OtraAsamblea,
     "la asamblea en curso cambió desde que la viste: ahora es otra; no se hizo nada"},
    {Motivo::SinAsambleaVista, "la asamblea que viste ya no está en curso; no se hizo nada"},
    {Motivo::OtraPropuesta,
     "la propuesta del punto {clave} cambió desde que la viste; no se hizo nada"},
    {Motivo::OtraActa, "el acta de la asamblea cambió desde que la viste; no se hizo nada"},
    {Motivo::SinPropuestaTodavia, "el punto {clave} no tiene propuesta todavía"},
    {Motivo::SinSentido, "no hay sentido de voto {valor}"},
    {Motivo::YaVotoAMano,
     "ya votaste en el punto {clave}: vale tu primer voto, que cuenta {cuenta}; no se hizo nada"},
    {Motivo::YaVotoEnSobre,
     "ya votaste en el punto {clave}: tu sobre está abierto y cuenta {cuenta}; no se hizo nada"},
    {Motivo::YaVotoSinAbrir,
     "ya votaste en el punto {clave}: tu sobre está cerrado y cuenta cuando lo abras; no se hizo "
     "nada"},
    {Motivo::SobreIlegible, "no puedo leer el sobre de {alias} ({archivo}): {causa}"},
    {Motivo::SinSobre, "no tengo el sobre de {alias} en este equipo"},
    {Motivo::SobreCorrupto, "el sobre guardado está corrupto"},
    {Motivo::PuntoSinPropuesta, "ese punto no tiene propuesta"},
    {Motivo::AManoAlzada, "ese punto se votó a mano alzada"},
    {Motivo::SinDeposito, "{alias} no depositó ningún sobre en el punto {clave}: no hay qué abrir"},
    {Motivo::SobreAjeno,
     "el sobre guardado no abre el que {alias} depositó en el punto {clave}: no lo abro"},
    {Motivo::ClaveSinNombre, "la clave {clave} no sirve de nombre de archivo"},
    {Motivo::AliasSinNombre, "el alias {alias} no sirve de nombre de archivo"},
    {Motivo::YaTieneActa, "esta asamblea ya tiene acta: no la cierro otra vez"},
    {Motivo::SinActaQueFirmar, "todavía no hay acta: cerrá la asamblea primero"},
    {Motivo::YaFirmo,
     "{alias} ya firmó el acta de la asamblea {asamblea}: lleva {firmas} (el umbral pide "
     "{limite})"},
    {Motivo::ActaEnElLibro,
     "el acta de la asamblea {asamblea} ya está en el libro, con {firmas}: ya no se firma; su "
     "constancia se comprueba con «ormelan verificar»"},
    {Motivo::SinActaCerrada, "no hay acta cerrada"},
    {Motivo::YaAsentada, "el acta de la asamblea {asamblea} ya está en el libro"},
    {Motivo::ActaEnLibroRoto, "el acta de la asamblea {asamblea} {causa}"},
    {Motivo::LibroRoto,
     "el libro {archivo} no verifica: {causa}; no se asienta nada en él: {camino}"},
    {Motivo::LibroBifurcado, "{aviso}"},
    {Motivo::LibroCorto, "{aviso}"},
    {Motivo::LibroPerdido, "{aviso}"},
    {Motivo::FirmaSinLibro, "el acta de la asamblea {asamblea} no se firma: {causa} {aviso}"},
    {Motivo::LibroAjeno, "{aviso}"},
    {Motivo::EntradaRechazada,
     "el acta de la asamblea {asamblea} no se asienta, y no se escribió nada: {causa}"},
    {Motivo::RelojAtrasado,
     "la última cabeza del libro está fechada el {hora_limite}, después del reloj de este "
     "equipo, que marca {hora}: un acta fechada antes de esa cabeza rompería el libro; no se hizo "
     "nada. {aviso}"},
    {Motivo::TestigoSinRelectura, "testigo"},
    {Motivo::PadronInutil, "{aviso}"},
    {Motivo::SemillaAjena, "{aviso}"},
});

}  // namespace

// Each argument is built for every motive, and fmt ignores those that a sentence does not name.
// That works because the helpers take whatever number is in `valor` or `limite`, even when it
// means something else for this motive. A sentence that is only "{aviso}" passes on the carried
// text, and braces inside a carried value are printed as they are, since fmt does not parse
// arguments again.
std::string Rechazo::display() const {
  using base::texto::comillas;
  // `fmt::runtime` is needed because the sentence is chosen while running, so placeholders are not
  // checked at compile time: a misspelt one throws `fmt::format_error` when that motive is shown.
  // `valor` and `limite` serve several names. For `YaFirmo` with `valor` 2 and `limite` 3 the text
  // reads "lleva 2 firmas (el umbral pide 3)", while `RelojAtrasado` shows the same two fields as
  // dates.
  return fmt::format(
      fmt::runtime(kTextos.texto(motivo)), fmt::arg("alias", comillas(alias)),
      fmt::arg("clave", comillas(clave)),
      fmt::arg("asamblea", asamblea ? ormelan_store::hex(*asamblea).substr(0, 12) : ""),
      fmt::arg("valor", valor), fmt::arg("limite", limite),
      fmt::arg("firmas", contado(valor, "firma", "firmas")), fmt::arg("cuenta", como_cuenta(valor)),
      fmt::arg("archivo", archivo), fmt::arg("causa", causa), fmt::arg("camino", camino),
      fmt::arg("aviso", aviso), fmt::arg("hora", fecha_exacta(valor)),
      fmt::arg("hora_limite", fecha_exacta(limite)));
}

std::string ErrorAccion::display() const {
  // The lambda is instantiated once for each alternative of `valor`, so a new alternative must
  // offer a `display()` or get a branch of its own here.
  return std::visit(
      [](const auto& error) -> std::string {
        // `std::error_code` has `message()` and no `display()`, so the choice has to be made at
        // compile time. The decay strips the const reference that `decltype(error)` carries;
        // without it the comparison would never hold.
        if constexpr (std::is_same_v<std::decay_t<decltype(error)>, std::error_code>)
          return error.message();
        else
          return error.display();
      },
      valor);
}

}  // namespace ormelan_app::modelo
