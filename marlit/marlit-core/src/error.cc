#include <base/nombres.h>
#include <marlit_core/error.h>

namespace marlit_core {
namespace {

constexpr auto kNombres = base::nombres<Error>({
    {Error::CargaSerializacion, "marlit::carga :: serializacion fallida"},
    {Error::CargaDeserializacion, "marlit::carga :: deserializacion fallida"},
    {Error::ConstanciaSerializacion, "marlit::constancia :: serializacion fallida"},
    {Error::ConstanciaDeserializacion, "marlit::constancia :: deserializacion fallida"},
    {Error::EstadoSerializacion, "serializacion de estado"},
    {Error::EstadoCorrupto, "estado corrupto"},
    {Error::SemillaAjena, "la semilla no corresponde a la llave de cadena vigente"},
    {Error::TraspasoSinLlaveEntrante, "el traspaso no declara la llave de cadena entrante"},
});

}  // namespace

std::string_view display(Error error) { return kNombres.texto(error); }

}  // namespace marlit_core
