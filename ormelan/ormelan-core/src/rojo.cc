#include <base/nombres.h>
#include <base/texto.h>
#include <fmt/format.h>
#include <ormelan_core/rojo.h>

namespace ormelan_core {
namespace {

using Kind = RojoAsamblea::Kind;

// Each variant's text and debug form. {valor} and {limite} are the two numbers; {persona} is
// the convener and {punto} the agenda key, shown as a member reads them in the text and as
// the debug form writes them in the other.
constexpr auto kNombres = base::nombres<Kind>({
    {Kind::ConvocanteAjeno, "{persona} no es miembro del ayllu", "ConvocanteAjeno({persona})"},
    {Kind::ConstitucionAjena, "se convoco bajo otra constitucion", "ConstitucionAjena"},
    {Kind::ConvocatoriaSinFirma, "la convocatoria no esta firmada", "ConvocatoriaSinFirma"},
    {Kind::SinAntelacion, "se convoco con {valor} s de antelacion; la costumbre exige {limite} s",
     "SinAntelacion {{ antelacion: {valor}, minima: {limite} }}"},
    {Kind::ConvocatoriaInvalida, "la convocatoria es incoherente", "ConvocatoriaInvalida"},
    {Kind::SinQuorum, "sin quorum: asistieron {valor}, hacen falta {limite}",
     "SinQuorum {{ asistieron: {valor}, quorum: {limite} }}"},
    {Kind::PuntoFueraDeOrden, "{punto} no estaba en el orden del dia convocado",
     "PuntoFueraDeOrden({punto})"},
    {Kind::PuntoNoDecide, "{punto} se convoco sin decision", "PuntoNoDecide({punto})"},
    {Kind::PropuestaHuerfana, "la propuesta no cuelga de ningun punto", "PropuestaHuerfana"},
    {Kind::ActaSinUmbral, "el acta la firmaron {valor}; el umbral es {limite}",
     "ActaSinUmbral {{ firmaron: {valor}, umbral: {limite} }}"},
    {Kind::ActaAdulterada, "el acta no dice lo que la asamblea decidio", "ActaAdulterada"},
});

std::string llenar(std::string_view plantilla, const RojoAsamblea& rojo, std::string persona,
                   std::string punto) {
  return fmt::format(fmt::runtime(plantilla), fmt::arg("valor", rojo.valor),
                     fmt::arg("limite", rojo.limite), fmt::arg("persona", persona),
                     fmt::arg("punto", punto));
}

}  // namespace

std::string RojoAsamblea::display() const {
  return llenar(kNombres.texto(kind), *this, identidad.display(), base::texto::comillas(punto));
}

std::string RojoAsamblea::debug() const {
  return llenar(kNombres.depuracion(kind), *this, identidad.debug(), base::texto::citar(punto));
}

}  // namespace ormelan_core
