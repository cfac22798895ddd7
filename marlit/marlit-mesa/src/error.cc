#include <base/hex.h>
#include <base/nombres.h>
#include <base/texto.h>
#include <fmt/format.h>
#include <marlit_mesa/error.h>

namespace marlit_mesa {
namespace {

using Tipo = Error::Tipo;

// Each text names what its kind carries: {registro} and {archivo} are the display of the
// core's error and of the file's, {causa} the file's cause alone, {dato} the text carried as
// it stands and {citado} the same quoted, {corto} the first 16 hexadecimal digits of the hash.
constexpr auto kNombres = base::nombres<Tipo>({
    {Tipo::Registro, "{registro}"},
    {Tipo::Archivo, "{archivo}"},
    {Tipo::Escritura, "{causa}"},
    {Tipo::SinRegistro, "no hay registro en {dato}"},
    {Tipo::FueraDelCas, "el contenido {corto} no está en el CAS del registro"},
    {Tipo::CasCorrupto,
     "CAS CORRUPTO: el blob {corto} no reconstruye su hash — el contenido fue alterado"},
    {Tipo::NombreInvalido,
     "nombre de funcionario invalido {citado}: debe ser un solo componente de ruta (sin \"/\", "
     "\"\\\", \".\" ni \"..\")"},
    {Tipo::SemillaInvalida, "semilla de funcionario invalida"},
    {Tipo::SinLlave, "no hay llave para funcionario {citado} (usa `marlit keygen`)"},
    {Tipo::RefNoEsSeq, "--refs: {citado} no es un seq"},
    {Tipo::RefFueraDelLog, "--refs: no existe la entrada seq {numero}"},
    {Tipo::TokenInvalido, "token base64 inválido"},
    {Tipo::ReporteSerializacion, "no se pudo serializar el reporte"},
    {Tipo::ReporteIlegible, "el reporte no se pudo leer"},
    {Tipo::Qr, "{dato}"},
});

}  // namespace

Error Error::con_archivo(Tipo tipo, archivo::Error archivo) {
  Error error(tipo);
  error.archivo = std::move(archivo);
  return error;
}

Error Error::con_dato(Tipo tipo, std::string dato) {
  Error error(tipo);
  error.dato = std::move(dato);
  return error;
}

Error Error::con_numero(Tipo tipo, uint64_t numero) {
  Error error(tipo);
  error.numero = numero;
  return error;
}

Error Error::con_hash(Tipo tipo, const marlit_core::Hash& hash) {
  Error error(tipo);
  error.hash = hash;
  return error;
}

std::string display(const Error& error) {
  return fmt::format(fmt::runtime(kNombres.texto(error.tipo)),
                     fmt::arg("registro", marlit_core::display(error.registro)),
                     fmt::arg("archivo", archivo::display(error.archivo)),
                     fmt::arg("causa", error.archivo.causa.message()), fmt::arg("dato", error.dato),
                     fmt::arg("citado", base::texto::citar(error.dato)),
                     fmt::arg("corto", base::hex::encode(error.hash).substr(0, 16)),
                     fmt::arg("numero", error.numero));
}

}  // namespace marlit_mesa
