// The commands' table, their usage and help, and the dispatch.
#include <fmt/format.h>
#include <ormelan_comandos/comandos.h>
#include <ormelan_modelo/acciones.h>
#include <ormelan_store/almacen.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <ostream>

#include "ordenes.h"

namespace ormelan_comandos {

namespace {

using internos::Falla;
using internos::Opcion;

// Goes to the error stream with `kUso` when there are no arguments or the first word names no
// command, and to the output with `kBien` when help is asked for. It is written by hand and not
// built from the table in `ordenes_()`, so a command added, renamed or given other options there
// has to be changed here as well.
constexpr std::string_view kUsoGeneral =
    "uso: ormelan                 abre la ventana sobre la carpeta del ayllu\n"
    "     ormelan constituir --umbral M [--enmienda N] <alias...>\n"
    "     ormelan convocar --como <alias> --inicia +10d --quorum N --punto \"1:título\"\n"
    "                      --propuesta \"1:texto\" ...\n"
    "     ormelan libro abrir --operador <alias> --firman <a,b>\n"
    "     ormelan acta firmar --como <alias> [--asamblea N]\n"
    "     ormelan acta asentar --como <alias> [--asamblea N]\n"
    "     ormelan verificar <token | archivo.png | ->\n"
    "     ormelan ejemplo <carpeta>\n"
    "     ormelan testigo apartar\n"
    "     ormelan carpeta\n"
    "     ormelan --help | --version | <orden> --help\n"
    "la carpeta del ayllu: ORMELAN_HOME, si no ~/.ormelan, si no ./.ormelan\n";

// Said only when help is asked for: what the program does not do, whole, since no other
// file goes with the installed program to say it.
constexpr std::string_view kLoQueNoHace =
    "lo que ormelan no hace:\n"
    "  - no enmienda un ayllu: para otros miembros, otro umbral o la llave de una semilla\n"
    "    perdida, se constituye uno nuevo en otra carpeta, con su libro; el viejo sigue y sus\n"
    "    constancias siguen valiendo\n"
    "  - las horas son UTC: una fecha de «--inicia» se lee en UTC y toda fecha se muestra en UTC\n"
    "  - una constancia prueba que el acta está en el libro, no lo que dice el acta: eso se lee\n"
    "    en el acta, en la carpeta del ayllu\n"
    "  - nada va por la red ni se copia: cada miembro firma en el equipo que guarda su semilla,\n"
    "    y la carpeta es la única copia de semillas, actas y libro: cópiala tú; una semilla\n"
    "    perdida no se recupera\n";

// One row of the commands' table. The views point at string literals, which last as long as the
// program, so a row can be kept by pointer. `nombre` must hold at least one word, because the
// dispatch and `obra_en_la_carpeta` call `front()` on it unchecked, and the dispatch only tells
// apart names of one word and of two.
struct Orden {
  std::vector<std::string_view> nombre;  // one word, or two ("libro abrir")
  // The options this command takes; `ejecutar` hands them to `internos::leer` with the arguments
  // left after the name.
  std::vector<Opcion> opciones;
  std::string_view uso;
  std::string_view ayuda;
  // On success gives the exit code itself, which need not be 0; on failure, a `Falla` that
  // `ejecutar` turns into the error line, the usage and the code.
  std::expected<int, Falla> (*correr)(const internos::Leidos&, Contexto&);
};

// Fits a command that only succeeds or fails to the signature `correr` needs. The command is a
// template parameter and not a captured value, so each instantiation is an ordinary function whose
// address goes in the table. `verificar` and `carpeta` go in without it, since they choose their
// own exit code on success.
template <internos::Hecho (*F)(const internos::Leidos&, Contexto&)>
std::expected<int, Falla> sin_veredicto(const internos::Leidos& leidos, Contexto& contexto) {
  // A failure returns from here, so `kBien` is reached only when the command did its work.
  TRY(F(leidos, contexto));
  return kBien;
}

// The table is built on the first call and shared afterwards, so the pointers `ejecutar` keeps to
// its rows stay valid. The array's size must follow the number of rows: one too many does not
// compile, but one too few leaves a last row with an empty `nombre`, on which `front()` is
// undefined.
const std::array<Orden, 9>& ordenes_() {
  static const std::array<Orden, 9> tabla = {{
      {{"constituir"},
       {{"umbral"}, {"enmienda"}},
       "uso: ormelan constituir --umbral M [--enmienda N] <alias...>\n",
       "Constituye el ayllu en su carpeta: una semilla nueva por miembro (en claves/, solo\n"
       "para su dueño), el padrón y la constitución firmada por todos.\n"
       "  --umbral M     cuántos firman por el ayllu (de 1 al número de miembros)\n"
       "  --enmienda N   cuántos hacen falta para enmendar la constitución (si no, todos)\n"
       "  <alias...>     los miembros, uno por alias\n"
       "Se niega si la carpeta ya tiene un ayllu. Un ayllu constituido no se enmienda: para\n"
       "otros miembros, otro umbral o la llave de una semilla perdida, se constituye uno nuevo\n"
       "en otra carpeta, con su libro.\n",
       sin_veredicto<ordenes::constituir>},
      {{"convocar"},
       {{"como"},
        {"inicia"},
        {"quorum"},
        {"lugar"},
        {"punto", true, true},
        {"propuesta", true, true},
        {"secreto", true, true},
        {"informa", true, true},
        {"reemplazar", false}},
       "uso: ormelan convocar --como <alias> --inicia +10d --quorum N --punto \"1:título\"\n"
       "                      --propuesta \"1:texto\" ... [--lugar L] [--secreto 1] [--informa 2]\n"
       "                      [--reemplazar]\n",
       "Convoca una asamblea del ayllu; la convocatoria la firma quien convoca y pasa a ser\n"
       "la asamblea en curso.\n"
       "  --como <alias>          quien convoca (su llave debe estar en este equipo)\n"
       "  --inicia +10d           cuándo se reúne: +Nd, +Nh, +Nm, o \"AAAA-MM-DD HH:MM\" (UTC)\n"
       "  --quorum N              cuántos miembros deben estar presentes\n"
       "  --lugar L               dónde se reúne\n"
       "  --punto \"1:título\"      un punto del orden del día (se repite); se vota\n"
       "  --propuesta \"1:texto\"   la propuesta que se vota en ese punto (a mano alzada); cada\n"
       "                          punto que se vota lleva la suya\n"
       "  --secreto 1             ese punto se vota en secreto (con sobre)\n"
       "  --informa 2             ese punto solo informa: no se vota ni lleva propuesta\n"
       "  --reemplazar            convoca aunque la asamblea en curso no tenga acta, o su acta\n"
       "                          no esté en el libro: quedan guardadas y se nombra cuáles;\n"
       "                          una asamblea apartada sin acta ya no la da\n",
       sin_veredicto<ordenes::convocar>},
      {{"libro", "abrir"},
       {{"operador"}, {"firman"}},
       "uso: ormelan libro abrir --operador <alias> --firman <a,b>\n",
       "Abre el libro de actas del ayllu, una sola vez, con la gestión del ayllu.\n"
       "  --operador <alias>  quien lleva el libro en este equipo (su llave debe estar aquí)\n"
       "  --firman <a,b>      los miembros que firman la apertura; deben llegar al umbral\n",
       sin_veredicto<ordenes::libro_abrir>},
      {{"acta", "firmar"},
       {{"como"}, {"asamblea"}},
       "uso: ormelan acta firmar --como <alias> [--asamblea N]\n",
       "Firma el acta de la asamblea en curso, o de otra que una convocatoria apartó; un acta\n"
       "que ya está en el libro no se firma más.\n"
       "  --como <alias>  quien firma (su llave debe estar en este equipo)\n"
       "  --asamblea N    el número de la asamblea, como lo muestra «ormelan convocar»\n",
       sin_veredicto<ordenes::acta_firmar>},
      {{"acta", "asentar"},
       {{"como"}, {"asamblea"}},
       "uso: ormelan acta asentar --como <alias> [--asamblea N]\n",
       "Asienta en el libro el acta de la asamblea en curso, o de otra que una convocatoria\n"
       "apartó, cuando lleva las firmas que pide el umbral.\n"
       "  --como <alias>  quien asienta (su llave debe estar en este equipo)\n"
       "  --asamblea N    el número de la asamblea, como lo muestra «ormelan convocar»\n",
       sin_veredicto<ordenes::acta_asentar>},
      {{"verificar"},
       {{"carpeta"}, {"autoridad"}, {"testigo", true, true}},
       "uso: ormelan verificar <token | archivo.png | -> [--carpeta DIR]\n"
       "                       [--autoridad LLAVE] [--testigo ARCHIVO]\n",
       "Comprueba la constancia de un acta sin red y sin cuenta: su token, un archivo que lo\n"
       "tiene, una imagen PNG con su código QR, o «-» para leerla de la entrada. El token se\n"
       "lee entero aunque llegue partido en líneas, dentro del texto de un mensaje o citado en\n"
       "una respuesta («> » al principio de cada línea). De un texto con más de una constancia\n"
       "se verifica la primera y se nombra la otra: para verificarla, dale su token solo.\n"
       "Se compara con la llave del libro y las cabezas que vio un testigo: las de la carpeta\n"
       "del ayllu (su testigo.pc y los que se apartaron), o las que se den.\n"
       "  --carpeta DIR       la carpeta de un ayllu con su libro y su testigo.pc\n"
       "  --autoridad LLAVE   la llave del libro (64 cifras hexadecimales)\n"
       "  --testigo ARCHIVO   cabezas vistas por un testigo (como testigo.pc, o uno apartado,\n"
       "                      que se lee hasta donde se lea; se repite)\n"
       "Sale con 0 si es VERDE, 1 si es ÁMBAR o ROJO, 2 si no es una constancia, 4 si no hay\n"
       "contra qué comprobarla (ni el libro ni las cabezas se leen).\n",
       ordenes::verificar},
      {{"ejemplo"},
       {},
       "uso: ormelan ejemplo <carpeta>\n",
       "Prepara en la carpeta un ayllu de muestra para mirar: tres miembros (ana, beto,\n"
       "ceci), una convocatoria con un punto a mano alzada, uno secreto y uno que informa, y\n"
       "el libro abierto.\n",
       sin_veredicto<ordenes::ejemplo>},
      {{"testigo", "apartar"},
       {},
       "uso: ormelan testigo apartar\n",
       "Aparta un testigo.pc dañado con un nombre fechado (nunca lo borra), para que el libro\n"
       "siga recibiendo actas con una lista de testigos nueva. Antes dice qué pasa con las\n"
       "constancias ya entregadas: ninguna da ROJO, y las cabezas que se leen del apartado\n"
       "siguen contando al verificarlas en esta carpeta.\n",
       sin_veredicto<ordenes::testigo_apartar>},
      {{"carpeta"},
       {},
       "uso: ormelan carpeta\n",
       "Escribe la carpeta del ayllu que abre la ventana (ORMELAN_HOME, si no ~/.ormelan, si\n"
       "no ./.ormelan) tal como es, byte a byte, y un salto de línea.\n"
       "Sale con 0 si la carpeta tiene un ayllu, 1 si todavía no.\n",
       ordenes::carpeta},
  }};
  return tabla;
}

// Whether the command acts on the community's folder as its members keep it: then it first
// finishes an entry into the book that a kill cut short there. The commands that make a new
// folder, that only name it, or that check a certificate write nothing into one.
bool obra_en_la_carpeta(const Orden& orden) {
  // First words only, so "acta" covers both `acta firmar` and `acta asentar`. A new command that
  // changes an existing community's folder belongs here too, or it would run over an entry left
  // half done.
  constexpr std::array<std::string_view, 4> kSobreLaCarpeta = {"convocar", "libro", "acta",
                                                               "testigo"};
  return std::find(kSobreLaCarpeta.begin(), kSobreLaCarpeta.end(), orden.nombre.front()) !=
         kSobreLaCarpeta.end();
}

// The words joined by one space, as they are typed: "libro" and "abrir" give "libro abrir". It
// heads the command's error line.
std::string nombre_de(const Orden& orden) {
  std::string out;
  for (std::string_view palabra : orden.nombre)
    out += (out.empty() ? "" : " ") + std::string(palabra);
  return out;
}

}  // namespace

uint64_t reloj_del_sistema() { return static_cast<uint64_t>(std::time(nullptr)); }

// Tries the general options first, then the first row whose whole name matches, then the rows of
// which only the first word matched, and last reports an unknown command.
int ejecutar(std::span<const std::string> argumentos, Contexto& contexto) {
  // Has to come first: `front()` on an empty span is undefined.
  if (argumentos.empty()) {
    contexto.errores << kUsoGeneral;
    return kUso;
  }
  const std::string& primero = argumentos.front();
  // Looked at before the table, so no command can take these names. Help that was asked for is a
  // result, hence the output stream and `kBien`, unlike the same usage printed for a mistake.
  if (primero == "--help" || primero == "-h" || primero == "help") {
    contexto.salida << kUsoGeneral << kLoQueNoHace;
    return kBien;
  }
  if (primero == "--version") {
    contexto.salida << "ormelan " << kVersion << "\n";
    return kBien;
  }
  // The commands of two words that begin with the first argument, when it names no other.
  std::vector<const Orden*> de_dos;
  // A full match returns from inside the loop, so whatever `de_dos` gathered matters only when no
  // row matched whole.
  for (const Orden& orden : ordenes_()) {
    if (orden.nombre.front() != primero) continue;
    // The size is tested before `argumentos[1]` is read. With `acta asentar`, the row `acta
    // firmar` is set aside and the next one runs; with `acta` alone, or `acta` and some other
    // word, both rows end up in `de_dos`.
    if (orden.nombre.size() == 2 && (argumentos.size() < 2 || argumentos[1] != orden.nombre[1])) {
      de_dos.push_back(&orden);
      continue;
    }
    const std::string nombre = nombre_de(orden);
    // Drops the command's own words: `libro abrir --operador ana` leaves `--operador ana`. The
    // span is long enough for the cut, since the checks above made sure of one argument, and of
    // two for a name of two words.
    const auto leidos = internos::leer(argumentos.subspan(orden.nombre.size()), orden.opciones);
    // Answered before the folder is touched, so asking for a command's help does not finish a
    // pending entry there.
    if (leidos && leidos->ayuda) {
      contexto.salida << orden.uso << "\n" << orden.ayuda;
      return kBien;
    }
    // Only once the arguments were understood: a mistyped option is refused without writing to the
    // folder. It must precede `correr`, so that the command finds the book with the interrupted
    // entry already dealt with.
    if (leidos && obra_en_la_carpeta(orden))
      ormelan_app::modelo::terminar_asiento(ormelan_store::Almacen(internos::carpeta_de(contexto)));
    // Arguments that could not be read become the same kind of failure as a refusal by the
    // command, so both are reported by the lines below.
    auto resultado = leidos ? orden.correr(*leidos, contexto) : std::unexpected(leidos.error());
    // Not always 0: `carpeta` returns `kRechazo` this way when the folder has no community, with
    // no error line.
    if (resultado) return *resultado;
    // A failure with an empty line prints no message, but its usage, if wanted, and its code still
    // count.
    if (!resultado.error().linea.empty())
      contexto.errores << "ormelan " << nombre << ": " << resultado.error().linea << "\n";
    if (resultado.error().con_uso) contexto.errores << orden.uso;
    return resultado.error().codigo;
  }
  // The first word is known, but the second is missing, asks for help or names no command.
  if (!de_dos.empty()) {
    // Each command's help apart from the next, by a blank line.
    if (argumentos.size() >= 2 && (argumentos[1] == "--help" || argumentos[1] == "-h")) {
      for (size_t i = 0; i < de_dos.size(); ++i)
        contexto.salida << (i == 0 ? "" : "\n") << de_dos[i]->uso << "\n" << de_dos[i]->ayuda;
      return kBien;
    }
    std::vector<std::string> segundas;
    for (const Orden* orden : de_dos) segundas.push_back("«" + std::string(orden->nombre[1]) + "»");
    // Joins the quoted words with commas and puts `y` before the last: two words give «firmar» y
    // «asentar», three would give a comma and then the conjunction. The test for the first word
    // comes before the one for the last, so a single word gets no separator.
    const auto enlazadas = [&](std::string_view y) {
      std::string cuales;
      for (size_t i = 0; i < segundas.size(); ++i)
        cuales += std::string(i == 0 ? "" : i + 1 == segundas.size() ? y : ", ") + segundas[i];
      return cuales;
    };
    // A second word that names none of them is not missing: it is not one of them.
    if (argumentos.size() >= 2)
      contexto.errores << fmt::format(
          "ormelan {}: {} no es una orden de «{}»; {} {}\n", primero, internos::dato(argumentos[1]),
          primero, segundas.size() == 1 ? "la suya es" : "las suyas son", enlazadas(" y "));
    else
      contexto.errores << fmt::format("ormelan {}: falta {}\n", primero, enlazadas(" o "));
    // Shows just the usage of the commands sharing that first word, not the general one.
    for (const Orden* orden : de_dos) contexto.errores << orden->uso;
    return kUso;
  }
  contexto.errores << fmt::format("ormelan: no conozco la orden {}\n", internos::dato(primero))
                   << kUsoGeneral;
  return kUso;
}

// Skips the program's name in `argv[0]`. With nothing after it the vector is empty, and the other
// overload answers with the usage.
int ejecutar(int argc, char** argv, Contexto& contexto) {
  std::vector<std::string> argumentos;
  for (int i = 1; i < argc; ++i) argumentos.emplace_back(argv[i]);
  return ejecutar(argumentos, contexto);
}

}  // namespace ormelan_comandos
