#include <base/texto.h>
#include <fmt/format.h>
#include <ormelan_core/rojo.h>

namespace ormelan_core {

std::string RojoAsamblea::display() const {
  switch (kind) {
    case Kind::ConvocanteAjeno:
      return fmt::format("{} no es miembro del ayllu", identidad.display());
    case Kind::ConstitucionAjena:
      return "se convoco bajo otra constitucion";
    case Kind::ConvocatoriaSinFirma:
      return "la convocatoria no esta firmada";
    case Kind::SinAntelacion:
      return fmt::format("se convoco con {} s de antelacion; la costumbre exige {} s", valor,
                         limite);
    case Kind::ConvocatoriaInvalida:
      return "la convocatoria es incoherente";
    case Kind::SinQuorum:
      return fmt::format("sin quorum: asistieron {}, hacen falta {}", valor, limite);
    case Kind::PuntoFueraDeOrden:
      return fmt::format("\u00ab{}\u00bb no estaba en el orden del dia convocado", punto);
    case Kind::PuntoNoDecide:
      return fmt::format("\u00ab{}\u00bb se convoco sin decision", punto);
    case Kind::PropuestaHuerfana:
      return "la propuesta no cuelga de ningun punto";
    case Kind::ActaSinUmbral:
      return fmt::format("el acta la firmaron {}; el umbral es {}", valor, limite);
    case Kind::ActaAdulterada:
      return "el acta no dice lo que la asamblea decidio";
  }
  return {};
}

std::string RojoAsamblea::debug() const {
  switch (kind) {
    case Kind::ConvocanteAjeno:
      return fmt::format("ConvocanteAjeno({})", identidad.debug());
    case Kind::ConstitucionAjena:
      return "ConstitucionAjena";
    case Kind::ConvocatoriaSinFirma:
      return "ConvocatoriaSinFirma";
    case Kind::SinAntelacion:
      return fmt::format("SinAntelacion {{ antelacion: {}, minima: {} }}", valor, limite);
    case Kind::ConvocatoriaInvalida:
      return "ConvocatoriaInvalida";
    case Kind::SinQuorum:
      return fmt::format("SinQuorum {{ asistieron: {}, quorum: {} }}", valor, limite);
    case Kind::PuntoFueraDeOrden:
      return fmt::format("PuntoFueraDeOrden({})", base::texto::citar(punto));
    case Kind::PuntoNoDecide:
      return fmt::format("PuntoNoDecide({})", base::texto::citar(punto));
    case Kind::PropuestaHuerfana:
      return "PropuestaHuerfana";
    case Kind::ActaSinUmbral:
      return fmt::format("ActaSinUmbral {{ firmaron: {}, umbral: {} }}", valor, limite);
    case Kind::ActaAdulterada:
      return "ActaAdulterada";
  }
  return {};
}

}  // namespace ormelan_core
