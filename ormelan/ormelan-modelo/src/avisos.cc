#include <archivo/archivo.h>
#include <base/texto.h>
#include <fmt/format.h>
#include <ormelan_modelo/avisos.h>

#include <cctype>
#include <filesystem>

namespace ormelan_app::modelo::avisos {

namespace {

using ormelan_store::ErrorArchivo;
using ormelan_store::Falta;

// What a file is, as the notice names it, and whether its noun is feminine.
struct Que {
  std::string_view nombre;  // "La constitución del ayllu"
  bool femenino = false;
};

bool sin_permiso(const ErrorArchivo& error) {
  return error.falta == Falta::Ilegible && error.causa == std::errc::permission_denied;
}

constexpr std::string_view kDalePermiso = "Dale a ese archivo permiso de lectura.";

// The way on from a file that cannot be used. Whatever the file, one that cannot be read for
// want of permission only needs it; one behind a link that leads nowhere is most often on a
// stick or a disk that is not plugged in.
std::string camino(const ErrorArchivo& error, std::string_view si_no) {
  if (sin_permiso(error)) return std::string(kDalePermiso);
  if (error.enlace.empty()) return std::string(si_no);
  std::string luego(si_no);
  if (!luego.empty()) luego[0] = static_cast<char>(std::tolower(luego[0]));
  return fmt::format("Conecta el disco al que lleva el enlace; si ya no está, {}", luego);
}

// "{Qué} ({archivo}) está dañada: {causa}." or "no se puede leer: {causa}.", and then the
// way on; "Falta {qué} ({archivo}), {falta}." for a file missing where another names it.
std::string dicho(Que que, const ErrorArchivo& error, std::string_view si_falta,
                  std::string_view seguir) {
  std::string estado;
  switch (error.falta) {
    case Falta::Ausente: {
      // "Falta el padrón…": the noun in lower case after the verb.
      std::string nombre(que.nombre);
      if (!nombre.empty()) nombre[0] = static_cast<char>(std::tolower(nombre[0]));
      return fmt::format("Falta {} ({}){}. {}", nombre, error.archivo, si_falta, seguir);
    }
    case Falta::Ilegible:
      estado = "no se puede leer";
      break;
    case Falta::Danado:
      estado = que.femenino ? "está dañada" : "está dañado";
      break;
  }
  return fmt::format("{} ({}) {}: {}. {}", que.nombre, error.archivo, estado, causa(error), seguir);
}

constexpr std::string_view kConvocarOtra =
    "ormelan convocar --reemplazar --como <alias> --inicia +10d --quorum N --punto \"1:título\" "
    "--propuesta \"1:texto\"";

}  // namespace

std::string causa(const ErrorArchivo& error) {
  switch (error.falta) {
    case Falta::Ausente:
      return "no está";
    case Falta::Danado:
      return error.causa.message();
    case Falta::Ilegible:
      break;
  }
  if (error.causa == std::errc::permission_denied) return "no hay permiso para leerlo";
  if (!error.enlace.empty())
    return fmt::format("en su lugar hay un enlace a un archivo que no está ({})",
                       error.enlace.string());
  if (error.causa == std::errc::no_such_file_or_directory)
    return "en su lugar hay un enlace a un archivo que no está";
  if (error.causa == std::errc::too_many_symbolic_link_levels)
    return "en su lugar hay un enlace que no lleva a ningún archivo";
  if (error.causa == std::errc::not_a_directory)
    return "la carpeta que debe guardarlo no es una carpeta";
  if (error.causa == archivo::Fallo::Excede) return "es más grande de lo que puede ser";
  if (error.causa == archivo::Fallo::NoRegular) {
    std::error_code tipo;
    return std::filesystem::is_directory(error.ruta, tipo)
               ? "en su lugar hay una carpeta"
               : "en su lugar hay algo que no es un archivo";
  }
  return error.causa.message();
}

Aviso constitucion(const ErrorArchivo& error) {
  return {dicho({"La constitución del ayllu", true}, error, "",
                camino(error,
                       "No constituyas otro ayllu encima: recupera ese archivo de una "
                       "copia.")),
          ""};
}

Aviso padron(const ErrorArchivo& error) {
  return {dicho({"El padrón del ayllu"}, error, ": sin él, los miembros se nombran por su llave",
                camino(error, "Recupera ese archivo de una copia.")),
          ""};
}

Aviso puntero(const ErrorArchivo& error) {
  return {dicho({"El archivo que nombra la asamblea en curso"}, error, "",
                camino(error,
                       "Recupera ese archivo de una copia, o escribe en él el nombre del archivo "
                       "de la asamblea en curso, que está en la carpeta asambleas.")),
          ""};
}

Aviso asamblea(const ErrorArchivo& error) {
  constexpr Que kQue{"El archivo de la asamblea en curso"};
  if (sin_permiso(error)) return {dicho(kQue, error, "", kDalePermiso), ""};
  return {dicho(kQue, error, ", que nombra el archivo \u00abactual\u00bb",
                camino(error,
                       "Recupera ese archivo de una copia; si no la hay, se convoca otra asamblea "
                       "en su lugar con la orden")),
          std::string(kConvocarOtra)};
}

Aviso acta(const ErrorArchivo& error) {
  return {
      dicho({"El acta de esta asamblea", true}, error, "",
            camino(error,
                   "Recupera ese archivo de una copia; hasta entonces el acta no se firma ni se "
                   "asienta. Sin copia, sácalo de la carpeta actas y cierra la asamblea otra "
                   "vez: el acta sale de nuevo del escrutinio, sin firmas.")),
      ""};
}

Aviso libro(const ErrorArchivo& error) {
  return {dicho({"El libro del ayllu"}, error, "",
                camino(error, "No abras otro libro encima: recupera ese archivo de una copia.")),
          ""};
}

namespace {

// Why an entry breaks the book's chain, said of the entry: "no lleva una firma válida…".
std::string por_que(const marlit_core::verify::RojoRegistro& rojo) {
  using Regla = marlit_core::verify::RojoRegistro::Regla;
  switch (rojo.regla) {
    case Regla::SeqNoConsecutiva:
      return "lleva otro número de orden: falta o sobra una entrada antes de ella";
    case Regla::CadenaRota:
      return "no enlaza con la entrada anterior: falta, sobra o se cambió una entrada entre "
             "ambas";
    case Regla::FirmaCadenaInvalida:
      return "no lleva una firma válida de la llave del libro: se cambió después de asentarse, "
             "o su firma se dañó";
    case Regla::CargaIlegible:
      return "lleva la firma del libro, pero lo que guarda no se puede leer";
    case Regla::FirmaFuncionarioInvalida:
      return "la firma de quien la asentó no vale";
    case Regla::ActoSinDelegacion:
      return "la asentó una llave que ninguna delegación del libro autoriza";
    case Regla::DelegacionNoAutorizada:
      return "delega en una llave sin las firmas que pide la gestión del libro";
    case Regla::DelegacionVencida:
      return "la asentó una llave fuera del plazo de su delegación";
    case Regla::DelegacionRevocada:
      return fmt::format("la asentó una llave cuya delegación se revocó el {}",
                         fecha(rojo.revocada_en));
    case Regla::Antedatacion:
      return fmt::format("lleva la fecha {}, anterior a una cabeza del libro anclada el {}",
                         fecha(rojo.timestamp), fecha(rojo.tope));
    case Regla::GestionInvalida:
      return "cambia la gestión del libro por una que no vale";
    case Regla::EpocaFueraDeOrden:
      return "cambia la gestión del libro fuera de su orden";
    case Regla::TraspasoNoAutorizado:
      return "cambia la gestión del libro sin las firmas que pide su umbral";
    case Regla::FirmaDeGestionSaliente:
      return "la firmó la llave de una gestión del libro que ya había salido";
  }
  return "no cumple las reglas del libro";
}

}  // namespace

std::string rotura(const marlit_core::verify::RojoRegistro& rojo) {
  return fmt::format("su cadena se rompe en la entrada nº {}, que {}", rojo.seq, por_que(rojo));
}

Aviso libro_rojo(const marlit_core::verify::RojoRegistro& rojo, uint64_t antes) {
  const std::string actas =
      antes == 0   ? "Antes de ella no hay actas."
      : antes == 1 ? "El acta de antes verifica y sigue en la lista."
                   : fmt::format("Las {} actas de antes verifican y siguen en la lista.", antes);
  // A certificate carries its head, signed by the book's key: it verifies against that key
  // and the heads a witness saw, whatever became of the book after it was given.
  return {fmt::format("El libro del ayllu ({}) no verifica: {}. {} No se asienta ninguna acta "
                      "más en él: no abras otro libro encima, recupera ese archivo de una copia. "
                      "Las constancias ya entregadas siguen valiendo: se comprueban con la llave "
                      "del libro y el archivo de sus cabezas, con la orden",
                      ormelan_store::nombre(ormelan_store::Entrada::Libro), rotura(rojo), actas),
          "ormelan verificar <constancia> --autoridad <llave del libro> --testigo <archivo de "
          "cabezas>"};
}

Aviso testigo(const ErrorArchivo& error) {
  // Set aside, the file is kept under a dated name; the next entry starts a new one.
  // Without permission it only needs it, and stays where it is.
  if (sin_permiso(error)) return {dicho({"El testigo local"}, error, "", kDalePermiso), ""};
  const std::string apartar =
      "No se asienta ninguna acta más hasta apartarlo, guardado con la fecha y sin borrarse, con "
      "la orden";
  return {dicho({"El testigo local"}, error, "",
                error.enlace.empty()
                    ? apartar
                    : fmt::format("Conecta el disco al que lleva el enlace. {}", apartar)),
          "ormelan testigo apartar"};
}

Aviso semilla(std::string_view alias, const ErrorArchivo& error) {
  // The alias comes from a file name: quoted so that no control in it reaches the screen.
  const std::string quien = base::texto::entre_comillas(alias);
  return {dicho({"La semilla de " + quien, true}, error, "",
                camino(error, fmt::format("Recupera ese archivo de una copia; hasta entonces nadie "
                                          "actúa aquí como {}.",
                                          quien))),
          ""};
}

Aviso semilla_ajena(std::string_view alias, ormelan_core::LlaveAjena por_que) {
  const std::string quien = base::texto::entre_comillas(alias);
  const std::string archivo = ormelan_store::nombre_semilla(alias);
  switch (por_que) {
    case ormelan_core::LlaveAjena::OtraLlave:
      return {fmt::format("La semilla de {} ({}) no da la llave que el padrón tiene para {}: con "
                          "ella nadie actúa aquí como {}. Pon en ese archivo la semilla de {}, de "
                          "una copia.",
                          quien, archivo, quien, quien, quien),
              ""};
    case ormelan_core::LlaveAjena::NoMiembro:
      return {fmt::format("La semilla de {} ({}) es de alguien que no es miembro según la "
                          "constitución: con ella nadie actúa aquí.",
                          quien, archivo),
              ""};
    case ormelan_core::LlaveAjena::SinInscripcion:
    case ormelan_core::LlaveAjena::FueraDelPadron:
      break;
  }
  return {fmt::format("La semilla de {} ({}) no es de nadie del padrón: el padrón del ayllu no "
                      "nombra a {}, y con ella nadie actúa aquí. Si es la de un miembro, guárdala "
                      "con el alias que el padrón le da.",
                      quien, archivo, quien),
          ""};
}

Aviso sobre(std::string_view clave, const ErrorArchivo& error) {
  const std::string que = fmt::format("Tu sobre del punto \u00ab{}\u00bb", clave);
  if (error.falta == Falta::Ausente)
    return {fmt::format("{} no está en este equipo ({}): se abre desde el equipo en que votaste, "
                        "o vuelve a votar aquí y vale el sobre nuevo.",
                        que, error.archivo),
            ""};
  return {dicho({que}, error, "",
                camino(error,
                       "Ponlo en su lugar desde una copia, o vuelve a votar: vale el sobre "
                       "nuevo.")),
          ""};
}

}  // namespace ormelan_app::modelo::avisos
