#include <archivo/archivo.h>
#include <base/texto.h>
#include <fmt/format.h>
#include <ormelan_modelo/avisos.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <span>
#include <vector>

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

std::string copia_que_sirve(const std::optional<ormelan_libro::Alcance>& alcance) {
  if (!alcance || alcance->entradas == 0) return "recupera ese archivo de una copia";
  return fmt::format(
      "recupera ese archivo de una copia que llegue a la entrada nº {}, hasta donde el testigo "
      "local lo vio el {}",
      alcance->entradas - 1, fecha(alcance->momento));
}

Aviso libro(const ErrorArchivo& error, const std::optional<ormelan_libro::Alcance>& alcance) {
  return {dicho({"El libro del ayllu"}, error, "",
                camino(error,
                       fmt::format("No abras otro libro encima: {}.", copia_que_sirve(alcance)))),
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

namespace {

std::string_view archivo_libro() { return ormelan_store::nombre(ormelan_store::Entrada::Libro); }
std::string_view archivo_testigo() {
  return ormelan_store::nombre(ormelan_store::Entrada::Testigo);
}

// What a fork does to the book's certificates, said after the fork itself.
constexpr std::string_view kConstanciasBifurcadas =
    "el libro siguió por dos caminos, y sus constancias dan ROJO contra ese testigo";

// The fork, as a notice tells it, with the witness file named.
std::string bifurcacion_dicha(const ormelan_libro::Bifurcacion& b) {
  using Donde = ormelan_libro::Bifurcacion::Donde;
  if (b.donde == Donde::EntreCabezas)
    return fmt::format(
        "el testigo local ({}) guarda dos cabezas suyas de {} con raíces distintas, ancladas el "
        "{} y el {}: {}",
        archivo_testigo(), contado(b.tamano, "entrada", "entradas"), fecha(b.momento_visto),
        fecha(b.momento_otro.value_or(0)), kConstanciasBifurcadas);
  return fmt::format(
      "el testigo local ({}) lo vio con {} el {}, y las primeras {} de este libro no son esas{}: "
      "{}",
      archivo_testigo(), contado(b.tamano, "entrada", "entradas"), fecha(b.momento_visto), b.tamano,
      b.momento_otro
          ? fmt::format(" (la nº {} es un acta del {})", b.tamano - 1, fecha(*b.momento_otro))
          : "",
      kConstanciasBifurcadas);
}

// "nº 9 a nº 14", "nº 3, nº 5 y nº 8 a nº 10": numbers in order, each run of three or more
// consecutive ones as its ends.
std::string numeros_dichos(std::span<const uint64_t> numeros) {
  std::vector<std::string> tramos;
  for (size_t i = 0; i < numeros.size();) {
    size_t j = i;
    while (j + 1 < numeros.size() && numeros[j + 1] == numeros[j] + 1) ++j;
    if (j - i >= 2) {
      tramos.push_back(fmt::format("nº {} a nº {}", numeros[i], numeros[j]));
    } else {
      for (size_t k = i; k <= j; ++k) tramos.push_back(fmt::format("nº {}", numeros[k]));
    }
    i = j + 1;
  }
  std::string dicho;
  for (size_t k = 0; k < tramos.size(); ++k) {
    if (k > 0) dicho += k + 1 == tramos.size() ? " y " : ", ";
    dicho += tramos[k];
  }
  return dicho;
}

// "le faltan las actas nº 9 a nº 14", "le falta el acta nº 14".
std::string faltan_dichas(std::span<const uint64_t> faltan) {
  if (faltan.size() == 1) return fmt::format("le falta el acta nº {}", faltan[0]);
  return fmt::format("le faltan las actas {}", numeros_dichos(faltan));
}

// The sentence that opens each notice of what the witness heads tell: its first letter in
// upper case.
std::string con_mayuscula(std::string texto) {
  if (!texto.empty())
    texto[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(texto[0])));
  return texto;
}

}  // namespace

std::string camino_del_rojo(const ormelan_libro::Contraste& contraste) {
  // A copy mends a book whose entry was changed or damaged after it was anchored; one the
  // witness saw as it stands breaks the same way in every copy that reaches that head.
  if (contraste.rotura_vista)
    return fmt::format("ninguna copia lo arregla: el testigo local lo vio ya con esa entrada el {}",
                       fecha(*contraste.rotura_vista));
  return copia_que_sirve(contraste.alcance);
}

Aviso libro_rojo(const marlit_core::verify::RojoRegistro& rojo, uint64_t antes,
                 const ormelan_libro::Contraste& contraste) {
  // What happened and what to do, in one short sentence that a reader hears first; where and
  // why the chain breaks, what became of the acts and the way on follow for whoever reads on.
  const std::string breve =
      contraste.rotura_vista
          ? fmt::format(
                "El libro no verifica desde la entrada nº {}, y ninguna copia lo "
                "arregla: no abras otro libro encima.",
                rojo.seq)
          : fmt::format(
                "El libro no verifica desde la entrada nº {}: recupera {} de una copia; "
                "no abras otro libro encima.",
                rojo.seq, archivo_libro());
  const std::string actas =
      antes == 0   ? "Antes de ella no hay actas."
      : antes == 1 ? "El acta de antes verifica y sigue en la lista."
                   : fmt::format("Las {} actas de antes verifican y siguen en la lista.", antes);
  // The short sentence already says to recover the file, or that no copy mends it: what
  // follows adds only what it leaves out, the copy that serves or when the witness saw it.
  std::string tras_breve;
  if (contraste.rotura_vista)
    tras_breve = fmt::format(": el testigo local lo vio ya con esa entrada el {}",
                             fecha(*contraste.rotura_vista));
  else if (contraste.alcance && contraste.alcance->entradas > 0)
    tras_breve = fmt::format(
        "; la copia que sirve llega a la entrada nº {}, hasta donde el testigo local lo vio el {}",
        contraste.alcance->entradas - 1, fecha(contraste.alcance->momento));
  const std::string inicio = fmt::format("En {}, {}. {} No se asienta ninguna acta más en él{}.",
                                         archivo_libro(), rotura(rojo), actas, tras_breve);
  // A book that forked gives certificates that verify red against its witness.
  if (contraste.bifurcacion)
    return {fmt::format("{} Además, {}.", inicio, bifurcacion_dicha(*contraste.bifurcacion)), "",
            breve};
  // A certificate carries its head, signed by the book's key: it verifies against that key
  // and the heads a witness saw, whatever became of the book after it was given.
  return {fmt::format("{} Las constancias ya entregadas siguen valiendo: se comprueban con la "
                      "llave del libro y el archivo de sus cabezas, con la orden",
                      inicio),
          "ormelan verificar <constancia> --autoridad <llave del libro> --testigo <archivo de "
          "cabezas>",
          breve};
}

namespace {
std::string copia_completa(const std::optional<ormelan_libro::Alcance>& alcance,
                           std::span<const format::cable::Hash> sin_asiento);
}  // namespace

std::string bifurcacion(const ormelan_libro::Bifurcacion& b) {
  using Donde = ormelan_libro::Bifurcacion::Donde;
  if (b.donde == Donde::EntreCabezas)
    return fmt::format("el testigo local guarda dos cabezas suyas de {} con raíces distintas",
                       contado(b.tamano, "entrada", "entradas"));
  return fmt::format("el testigo local lo vio con {}, y las primeras {} de este libro no son esas",
                     contado(b.tamano, "entrada", "entradas"), b.tamano);
}

Aviso libro_bifurcado(const ormelan_libro::Contraste& contraste) {
  const std::string corto =
      contraste.corto() ? fmt::format(" También {}.", recorte(contraste)) : "";
  // A book that already holds every head the witness kept gains nothing from a copy: the
  // other head stays in the witness, as the proof of the fork.
  const ormelan_libro::Bifurcacion& b = *contraste.bifurcacion;
  // A copy that reaches as far as the witness saw is not enough: this file does too, by the
  // other road. The copy that serves holds the entries the witness saw as it saw them; when
  // both roads are in the witness, none does.
  const std::string seguir =
      contraste.sostiene && !contraste.corto()
          ? fmt::format(
                "este libro guarda todo lo que el testigo local vio de él, y la otra "
                "cabeza queda en {} como prueba de la bifurcación: ninguna copia lo arregla, y las "
                "constancias ya entregadas siguen dando ROJO contra ese testigo",
                archivo_testigo())
      : b.donde == ormelan_libro::Bifurcacion::Donde::ConElLibro
          ? fmt::format(
                "recupera ese archivo de una copia cuyas primeras {} sean las que el "
                "testigo local vio el {}{}: este archivo también llega ahí, pero por el "
                "otro camino, y no sirve",
                contado(b.tamano, "entrada", "entradas"), fecha(b.momento_visto),
                contraste.sin_asiento.empty()
                    ? ""
                    : " y que guarde " + asambleas_dichas(contraste.sin_asiento))
          : fmt::format(
                "ninguna copia de esta carpeta lo arregla: el testigo local guarda las dos "
                "cabezas, y las constancias ya entregadas de este libro dan ROJO contra "
                "él; las que se comprueban contra otro testigo siguen lo que ese vio");
  return {fmt::format("El libro del ayllu ({}) se bifurcó: {}.{} No se asienta ninguna acta más "
                      "en él: no abras otro libro encima; {}.",
                      archivo_libro(), bifurcacion_dicha(*contraste.bifurcacion), corto, seguir),
          ""};
}

std::string entradas_guardadas(uint64_t n) {
  if (n == 0) return "no guarda ninguna entrada";
  if (n == 1) return "guarda solo la entrada nº 0";
  return fmt::format("guarda las entradas nº 0 a nº {}", n - 1);
}

std::string asambleas_dichas(std::span<const format::cable::Hash> asambleas) {
  constexpr size_t kNombradas = 4;
  std::vector<std::string> nombres;
  for (size_t i = 0; i < std::min(asambleas.size(), kNombradas); ++i)
    nombres.push_back(ormelan_store::hex(asambleas[i]).substr(0, 12));
  if (asambleas.size() > kNombradas)
    nombres.push_back(fmt::format("{} más", asambleas.size() - kNombradas));
  std::string lista;
  for (size_t k = 0; k < nombres.size(); ++k) {
    if (k > 0) lista += k + 1 == nombres.size() ? " y " : ", ";
    lista += nombres[k];
  }
  if (asambleas.size() == 1) return fmt::format("el acta de la asamblea {}", lista);
  return fmt::format("las actas de las asambleas {}", lista);
}

namespace {

// What the content store keeps of a book that lacks it: "cas guarda asentada el acta de la
// asamblea 3f2a…".
std::string en_cas(std::span<const format::cable::Hash> sin_asiento) {
  return fmt::format("{} guarda {} {}", ormelan_store::nombre(ormelan_store::Entrada::Cas),
                     sin_asiento.size() == 1 ? "asentada" : "asentadas",
                     asambleas_dichas(sin_asiento));
}

// What the heads and the content store saw of the book past what it holds, in one clause.
std::string visto_de_mas(const ormelan_libro::Contraste& c, bool con_fecha = false) {
  std::vector<std::string> partes;
  if (c.mas_visto())
    partes.push_back(fmt::format("el testigo vio hasta la nº {}{}: {}", c.alcance->entradas - 1,
                                 con_fecha ? " el " + fecha(c.alcance->momento) : "",
                                 faltan_dichas(c.faltan)));
  if (!c.sin_asiento.empty())
    partes.push_back(fmt::format("{}, que este libro no tiene", en_cas(c.sin_asiento)));
  std::string dicho;
  for (size_t k = 0; k < partes.size(); ++k) dicho += (k == 0 ? "" : "; y ") + partes[k];
  return dicho;
}

// The copy that brings back what the book lacks: one that reaches as far as the heads saw and
// holds the minutes the content store keeps as entered.
std::string copia_completa(const std::optional<ormelan_libro::Alcance>& alcance,
                           std::span<const format::cable::Hash> sin_asiento) {
  std::string copia = copia_que_sirve(alcance);
  if (sin_asiento.empty()) return copia;
  return fmt::format("{} y que guarde {}", copia, asambleas_dichas(sin_asiento));
}

}  // namespace

std::string recorte(const ormelan_libro::Contraste& c) {
  return fmt::format("{}; {}", entradas_guardadas(c.entradas), visto_de_mas(c));
}

Aviso libro_corto(const ormelan_libro::Contraste& c) {
  return {fmt::format("El libro del ayllu ({}) está incompleto: {}; {}. Es una copia más vieja "
                      "que lo que la carpeta guarda, la de otro equipo, o se cortó. No se asienta "
                      "ninguna acta en él, ni se abre otro libro encima: la nueva tomaría el "
                      "número de una que ya se asentó. {}: con ella vuelven las actas que faltan.",
                      archivo_libro(), entradas_guardadas(c.entradas), visto_de_mas(c, true),
                      con_mayuscula(copia_completa(c.alcance, c.sin_asiento))),
          ""};
}

Aviso libro_perdido(const ErrorArchivo& error, const std::optional<ormelan_libro::Alcance>& alcance,
                    std::span<const format::cable::Hash> asentadas) {
  std::vector<std::string> rastro;
  if (alcance && alcance->entradas > 0)
    rastro.push_back(fmt::format("el testigo lo vio hasta la entrada nº {} el {}",
                                 alcance->entradas - 1, fecha(alcance->momento)));
  if (!asentadas.empty()) rastro.push_back(en_cas(asentadas));
  if (rastro.empty())
    rastro.push_back(fmt::format("su testigo ({}) está en ella", archivo_testigo()));
  std::string dicho;
  for (size_t k = 0; k < rastro.size(); ++k) dicho += (k == 0 ? "" : ", y ") + rastro[k];
  if (sin_permiso(error) || !error.enlace.empty()) return libro(error, alcance);
  return {fmt::format("Se perdió el libro del ayllu ({}): no está, y la carpeta guarda rastro de "
                      "él: {}. No es un libro por abrir: no se asienta ninguna acta, ni se abre "
                      "otro libro encima. {}.",
                      error.archivo, dicho, con_mayuscula(copia_completa(alcance, asentadas))),
          ""};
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

namespace {

// A path as a command line takes it: as it is when it holds only characters no shell reads
// as its own, else between single quotes, each single quote inside written '\''.
std::string para_la_orden(const std::filesystem::path& ruta) {
  const std::string texto = ruta.string();
  const bool llano = !texto.empty() && std::all_of(texto.begin(), texto.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("_./+,:@%=-").find(c) != std::string_view::npos;
  });
  if (llano) return texto;
  std::string citado = "'";
  for (char c : texto) citado += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return citado + "'";
}

}  // namespace

Aviso semilla_abierta(std::string_view alias, const std::filesystem::path& ruta) {
  const std::string quien = base::texto::entre_comillas(alias);
  return {fmt::format("La semilla de {} ({}) la pueden leer otros usuarios de este equipo, y "
                      "quien la lee firma como {}. Déjala solo para su dueño con la orden",
                      quien, ormelan_store::nombre_semilla(alias), quien),
          "chmod 600 " + base::texto::a_la_vista(para_la_orden(ruta))};
}

Aviso cabeza_adelantada(uint64_t cabeza, uint64_t reloj, std::string_view asamblea) {
  // The program cannot tell a clock that is behind from an act entered with a clock ahead:
  // both are told, and neither is taken for the other.
  return {fmt::format(
              "Puede ser que este reloj esté atrasado: si es así, ponlo en hora y el libro toma "
              "actas de nuevo. O que un acta se asentó antes con un reloj adelantado: entonces el "
              "libro vuelve a tomar actas desde el {}; hasta entonces las actas esperan: se "
              "apartan al convocar la siguiente asamblea, con «ormelan convocar --reemplazar …», "
              "y desde esa fecha se asientan con «ormelan acta asentar --asamblea {} --como "
              "<alias>».",
              fecha_exacta(cabeza), asamblea),
          "",
          fmt::format("La última cabeza del libro está fechada el {}, después del reloj de este "
                      "equipo, que marca {}: el libro no toma actas mientras este reloj marque "
                      "antes.",
                      fecha_exacta(cabeza), fecha_exacta(reloj))};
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
