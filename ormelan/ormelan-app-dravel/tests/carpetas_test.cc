// Folders the program cannot read, or only in part: no community yet, damaged files, and a
// named pipe or an endless device where a file should be. The load shows the screen's own
// text for what is missing and loads the rest; the built `ormelan`, in a window of a private
// X server and a D-Bus session of the test's own, shows that text to an AT-SPI client, stays
// up, and ends with 0 when its window is closed.
#include <ayllu_prueba/hostil.h>
#include <gtest/gtest.h>
#include <ormelan_app/app.h>
#include <ormelan_app/vista.h>
#include <ormelan_comandos/comandos.h>
#include <ormelan_modelo/acciones.h>
#include <ormelan_modelo/modelo.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "../../ormelan-modelo/tests/ayllu.h"
#include "arbol.h"
#include "proceso.h"
#include "servidor_x.h"
#include "sesion_atspi.h"
#include "x11_prueba.h"

namespace ormelan_app {
namespace AYLLU_ARCHIVO_PRUEBA {

namespace fs = std::filesystem;
using ayllu_prueba::Hostil;
using prueba::Ayllu;

constexpr std::string_view kSinAyllu =
    "todavía no hay ayllu: ormelan constituir --umbral M <alias…>";
constexpr std::string_view kSinQuorum = "SIN QUÓRUM — 0 de 3 presentes · quórum 2";
constexpr std::string_view kSinAsamblea =
    "no hay asamblea convocada. Se convoca desde una terminal:\n"
    "ormelan convocar --como <alias> --inicia +10d --quorum N --punto \"1:título\" --propuesta "
    "\"1:texto\"";
constexpr std::string_view kNoCerrada =
    "la asamblea no se ha cerrado todavía: el acta sale del escrutinio.";
constexpr std::string_view kSinLibro =
    "no hay libro abierto. Se abre una vez, con la gestión del ayllu:\n"
    "ormelan libro abrir --operador <alias> --firman <a,b>";
constexpr std::string_view kSinTestigos =
    "SIN testigos: la cadena es íntegra, pero nadie de afuera la respalda.";

// How far the folder is made before the fault: nothing, the community, or the community
// with its book and an assembly in course.
enum class Etapa { Vacia, Constituida, Preparada };
// The fault: damaged bytes, or a hostile thing in place of the file.
using Falla = std::variant<std::monostate, Hostil>;

fs::path asamblea_actual(const Ayllu& a) {
  return a.path() / "asambleas" / ormelan_store::hex(*a.almacen.actual());
}

// A folder fault, and a text the screen (the assembly's, unless `vista` says otherwise)
// then shows, told to a reader (`estado`: the screen's status, or a notice's alert) or as
// plain text; "{dir}" in it stands for the folder and "{asamblea}" for the current
// assembly's file name, and the command a notice names between backticks shows without them.
struct Caso {
  std::string nombre;
  Etapa etapa;
  std::vector<std::pair<std::function<fs::path(const Ayllu&)>, Falla>> fallas;
  std::string texto;
  bool estado = true;
  Vista vista = Vista::Asamblea;
  // Prepares the folder instead of `etapa` and `fallas`, when set.
  std::function<void(Ayllu&)> armar = nullptr;

  std::string texto_en(const Ayllu& a) const {
    std::string out = texto;
    for (size_t at; (at = out.find("{dir}")) != std::string::npos;)
      out.replace(at, 5, a.path().string());
    for (size_t at; (at = out.find("{asamblea}")) != std::string::npos;)
      out.replace(at, 10, asamblea_actual(a).filename().string());
    std::erase(out, '`');
    return out;
  }

  void preparar(Ayllu& a) const {
    if (armar) return armar(a);
    if (etapa == Etapa::Constituida) a.constituir();
    if (etapa == Etapa::Preparada) a.preparar();
    for (const auto& [ruta, falla] : fallas) {
      if (const Hostil* hostil = std::get_if<Hostil>(&falla))
        ayllu_prueba::plantar(ruta(a), *hostil);
      else
        prueba::escribir(ruta(a), base::as_bytes("\x01no es esto"));
    }
  }
};

std::function<fs::path(const Ayllu&)> en(std::string nombre) {
  return [nombre](const Ayllu& a) { return a.path() / nombre; };
}

constexpr std::string_view kAlgoQueNoEsArchivo =
    "no se puede leer: en su lugar hay algo que no es un archivo. ";
constexpr std::string_view kNoConstituyas =
    "No constituyas otro ayllu encima: recupera ese archivo de una copia.";
constexpr std::string_view kOtraAsamblea =
    "Recupera ese archivo de una copia; si no la hay, se convoca otra asamblea en su lugar con "
    "la orden ormelan convocar --reemplazar --como <alias> --inicia +10d --quorum N --punto "
    "\"1:título\" --propuesta \"1:texto\"";
constexpr std::string_view kEscribeElNombre =
    "Recupera ese archivo de una copia, o escribe en él el nombre del archivo de la asamblea en "
    "curso, que está en la carpeta asambleas.";
constexpr std::string_view kApartar =
    "No se asienta ninguna acta más hasta apartarlo, guardado con la fecha y sin borrarse, con "
    "la orden ormelan testigo apartar";

const std::vector<Caso>& casos() {
  constexpr Falla kBasura{};
  auto s = [](std::initializer_list<std::string_view> partes) {
    std::string out;
    for (std::string_view p : partes) out += p;
    return out;
  };
  static const std::vector<Caso> lista = {
      {"sin ayllu", Etapa::Vacia, {}, std::string(kSinAyllu)},
      {"constitución dañada",
       Etapa::Constituida,
       {{en("constitucion.acta"), kBasura}},
       s({"La constitución del ayllu (constitucion.acta) está dañada: termina antes de tiempo. ",
          kNoConstituyas})},
      {"constitución tubería",
       Etapa::Constituida,
       {{en("constitucion.acta"), Hostil::Fifo}},
       s({"La constitución del ayllu (constitucion.acta) ", kAlgoQueNoEsArchivo, kNoConstituyas})},
      {"padrón /dev/zero",
       Etapa::Preparada,
       {{en("padron.pad"), Hostil::Cero}},
       std::string(kSinQuorum)},
      {"asamblea dañada",
       Etapa::Preparada,
       {{asamblea_actual, kBasura}},
       s({"El archivo de la asamblea en curso (asambleas/{asamblea}) está dañado: termina antes "
          "de tiempo. ",
          kOtraAsamblea})},
      {"asamblea tubería",
       Etapa::Preparada,
       {{asamblea_actual, Hostil::Fifo}},
       s({"El archivo de la asamblea en curso (asambleas/{asamblea}) ", kAlgoQueNoEsArchivo,
          kOtraAsamblea})},
      // A pointer that is there and does not read is told as it is, never as no assembly.
      {"puntero tubería",
       Etapa::Preparada,
       {{en("actual"), Hostil::Fifo}},
       s({"El archivo que nombra la asamblea en curso (actual) ", kAlgoQueNoEsArchivo,
          kEscribeElNombre})},
      {"puntero dañado",
       Etapa::Preparada,
       {{en("actual"), kBasura}},
       s({"El archivo que nombra la asamblea en curso (actual) está dañado: no guarda el nombre "
          "de una asamblea. ",
          kEscribeElNombre})},
      // The book screen names a witness file it cannot use, and the way out.
      {"testigo dañado",
       Etapa::Preparada,
       {{en("testigo.pc"), kBasura}},
       s({"El testigo local (testigo.pc) está dañado: termina antes de tiempo. ", kApartar}),
       true,
       Vista::Libro},
      {"testigo /dev/zero",
       Etapa::Preparada,
       {{en("testigo.pc"), Hostil::Cero}},
       s({"El testigo local (testigo.pc) ", kAlgoQueNoEsArchivo, kApartar}),
       true,
       Vista::Libro},
      {"libro dañado y testigo tubería",
       Etapa::Preparada,
       {{en("libro.estado"), kBasura}, {en("testigo.pc"), Hostil::Fifo}},
       std::string(kSinQuorum)},
      {"libro tubería",
       Etapa::Preparada,
       {{en("libro.estado"), Hostil::Fifo}},
       std::string(kSinQuorum)},
      // The first load, which does not read the book, takes a link to nowhere for a book that
      // is there; the full load names it and where it leads.
      {"libro enlace a nada",
       Etapa::Preparada,
       {},
       "El libro del ayllu (libro.estado) no se puede leer: en su lugar hay un enlace a un "
       "archivo que no está (/media/memoria-ausente/libro.estado). Conecta el disco al que "
       "lleva el enlace; si ya no está, no abras otro libro encima: recupera ese archivo de una "
       "copia.",
       true,
       Vista::Libro,
       [](Ayllu& a) {
         a.preparar();
         fs::remove(a.path() / "libro.estado");
         fs::create_symlink("/media/memoria-ausente/libro.estado", a.path() / "libro.estado");
       }},
      {"testigo enlace a nada",
       Etapa::Preparada,
       {},
       "El testigo local (testigo.pc) no se puede leer: en su lugar hay un enlace a un archivo "
       "que no está (/media/memoria-ausente/testigo.pc). Conecta el disco al que lleva el "
       "enlace. " +
           std::string(kApartar),
       true,
       Vista::Libro,
       [](Ayllu& a) {
         a.preparar();
         fs::create_symlink("/media/memoria-ausente/testigo.pc", a.path() / "testigo.pc");
       }},
      // ana's seed cut short: the window opens as beto, and says why.
      {"semilla cortada",
       Etapa::Preparada,
       {},
       "La semilla de «ana» (claves/ana.seed) está dañada: no mide 32 bytes. Recupera ese "
       "archivo de una copia; hasta entonces nadie actúa aquí como «ana».",
       true,
       Vista::Ayllu,
       [](Ayllu& a) {
         a.preparar();
         prueba::escribir(a.path() / "claves/ana.seed", base::as_bytes("corta"));
       }},
      // ceci's key altered in the roll, which still decodes.
      {"padrón alterado",
       Etapa::Preparada,
       {},
       "El padrón del ayllu (padron.pad) está dañado: guarda una llave que no es la de ningún "
       "miembro de la constitución. Recupera ese archivo de una copia.",
       true,
       Vista::Ayllu,
       [](Ayllu& a) {
         a.preparar();
         auto padron = a.padron;
         padron[2].public_key[0] ^= 1;
         ASSERT_TRUE(a.almacen.guardar_padron(padron));
       }},
  };
  return lista;
}

// The screen shows the text as the case says: a status labelled with it, or a plain text.
bool muestra(const dravel_compositor::ViewNode& raiz, const std::string& texto, bool estado) {
  for (const dravel_compositor::ViewNode* v : prueba::nodos(raiz)) {
    if (estado && v->semantics &&
        (v->semantics->role == dravel_compositor::kRoleStatus ||
         v->semantics->role == dravel_compositor::kRoleAlert) &&
        v->semantics->label && *v->semantics->label == texto)
      return true;
    if (!estado && prueba::texto_de(*v) == texto) return true;
  }
  return false;
}

TEST(CarpetaIlegible, TheLoadShowsTheScreensTextAndLoadsTheRest) {
  for (const Caso& caso : casos()) {
    SCOPED_TRACE(caso.nombre);
    Ayllu ayllu;
    caso.preparar(ayllu);
    const Modelo m = modelo::cargar_de(ayllu.path(), caso.vista, std::nullopt);
    EXPECT_TRUE(muestra(prueba::ver_entera(m), caso.texto_en(ayllu), caso.estado))
        << caso.texto_en(ayllu);
    // What could be read is still there.
    if (caso.nombre != "sin ayllu" && !caso.nombre.starts_with("semilla")) {
      EXPECT_EQ(m.alias_locales(), ayllu.alias);
    }
    if (caso.texto == kSinQuorum) {
      EXPECT_TRUE(m.hay_asamblea());
      EXPECT_EQ(m.puntos().size(), 4u);
    }
    if (caso.nombre.starts_with("libro")) {
      EXPECT_FALSE(m.hay_libro());
    }
    if (caso.nombre.starts_with("asamblea") || caso.nombre.starts_with("puntero")) {
      EXPECT_TRUE(m.hay_ayllu());
      EXPECT_FALSE(m.hay_asamblea());
      EXPECT_TRUE(m.hay_libro());
    }
  }
}

// ---- Every file the screens need, missing, garbage, cut short and a folder ----

// The last two as a user other than root meets them: a file without read permission, and a
// link to a stick that is not plugged in.
using ayllu_prueba::danar;
using ayllu_prueba::Dano;
using ayllu_prueba::kDanos;

// Where the links to nowhere lead.
constexpr std::string_view kMemoriaAusente = "/media/memoria-ausente";

std::string_view nombre_de(Dano d) {
  switch (d) {
    case Dano::Falta:
      return "falta";
    case Dano::Basura:
      return "basura";
    case Dano::Cortado:
      return "cortado";
    case Dano::Carpeta:
      return "carpeta";
    case Dano::Permiso:
      return "sin permiso";
    case Dano::Enlace:
      return "enlace a nada";
  }
  return "";
}

// ana's envelope file on item 2, named by her last envelope in the box.
std::string sobre_de_ana(const Ayllu& a) {
  const auto asamblea = a.asamblea();
  const auto& secreta =
      std::get<ormelan_core::voto::Secreta>(asamblea.deliberaciones[1].votacion.urna);
  return "secretos/" +
         *modelo::nombre_sobre(asamblea.id(), "2", "ana", secreta.compromisos.back().compromiso);
}

// One file of the folder: how a folder holding it whole is made, its path in the folder, the
// screens that need it, what the first of them shows when it is really missing (nothing when
// a missing file is as damaged as any: another file names it), the cause a file cut short
// gives, the texts that would say something false of a folder holding it damaged, and those
// that show the way on there.
struct Archivo {
  std::string nombre;
  std::function<void(Ayllu&)> armar;
  std::function<std::string(const Ayllu&)> ruta;
  std::vector<Vista> vistas;
  std::optional<std::string> si_falta;
  std::string cortado;
  std::vector<std::string> falso;
  std::vector<std::string> cierto = {};
};

const std::vector<Archivo>& archivos() {
  auto fija = [](std::string nombre) { return [nombre](const Ayllu&) { return nombre; }; };
  auto preparada = [](Ayllu& a) { a.preparar(); };
  static const std::vector<Archivo> lista = {
      {"constitución",
       preparada,
       fija("constitucion.acta"),
       {Vista::Ayllu, Vista::Convocatoria, Vista::Asamblea, Vista::Acta, Vista::Libro},
       // Missing beside the community's roll, book and assembly, it was lost: a copy brings
       // it back, and constituting anew would refuse.
       std::nullopt,
       "termina antes de tiempo",
       {"todavía no hay ayllu constituido en este equipo.", "todavía no hay ayllu:",
        std::string(kSinAsamblea), std::string(kNoCerrada), std::string(kSinLibro)}},
      // With the quorum there: closing, which reads the roll, is not offered.
      {"padrón",
       [](Ayllu& a) {
         a.preparar();
         a.asisten({0, 1});
       },
       fija("padron.pad"),
       {Vista::Ayllu, Vista::Asamblea},
       std::nullopt,
       "termina antes de tiempo",
       {"umbral 2 de 0", "2 de 0 presentes · quórum 2", "cerrar la asamblea"}},
      {"puntero",
       preparada,
       fija("actual"),
       {Vista::Asamblea, Vista::Convocatoria, Vista::Acta},
       std::string(kSinAsamblea),
       "no guarda el nombre de una asamblea",
       {std::string(kSinAsamblea), std::string(kNoCerrada)}},
      {"asamblea",
       preparada,
       [](const Ayllu& a) { return "asambleas/" + asamblea_actual(a).filename().string(); },
       {Vista::Asamblea, Vista::Convocatoria, Vista::Acta},
       std::nullopt,
       "termina antes de tiempo",
       {std::string(kSinAsamblea), std::string(kNoCerrada)}},
      {"acta",
       [](Ayllu& a) {
         a.preparar();
         a.asisten({0, 1});
         a.cierra({0});
       },
       [](const Ayllu& a) { return "actas/" + asamblea_actual(a).filename().string(); },
       {Vista::Acta, Vista::Asamblea},
       std::string(kNoCerrada),
       "termina antes de tiempo",
       {std::string(kNoCerrada), "cerrar la asamblea", "estoy presente"}},
      // With minutes signed to the threshold: entering them, which needs the book, is not
      // offered.
      {"libro",
       [](Ayllu& a) {
         a.preparar();
         a.asisten({0, 1});
         a.cierra({0, 1});
       },
       fija("libro.estado"),
       {Vista::Libro, Vista::Acta},
       std::string(kSinLibro),
       "termina antes de tiempo",
       {std::string(kSinLibro), "asentar en el libro"}},
      {"testigo",
       [](Ayllu& a) {
         a.preparar();
         auto libro = a.libro();
         const std::vector<marlit_core::tipos::Cabeza> cabezas = {libro.anclar(prueba::kInicia)};
         a.testigos(cabezas);
         a.asisten({0, 1});
         a.cierra({0, 1});
       },
       fija("testigo.pc"),
       {Vista::Libro, Vista::Acta},
       std::string(kSinTestigos),
       "termina antes de tiempo",
       {"asentar en el libro"}},
      {"sobre",
       [](Ayllu& a) {
         a.preparar();
         a.asisten({0});
         ASSERT_TRUE(modelo::votar(a.almacen, "ana", "2", 0));
       },
       sobre_de_ana,
       {Vista::Asamblea},
       std::nullopt,
       "no mide 33 bytes",
       {"abrir mi sobre"},
       // Voting again leaves a new envelope, the vote that stands.
       {"a favor", "en contra", "me abstengo"}},
      // A member's seed: missing, the member is simply not here; any other fault is told on
      // every screen, so that the window, open as the next member, says why.
      {"semilla",
       preparada,
       fija("claves/ana.seed"),
       {Vista::Ayllu, Vista::Asamblea},
       "beto, eres tú",
       "no mide 32 bytes",
       {"ana, eres tú"}},
  };
  return lista;
}

// A command as a notice shows it, as a member types it into the built program: its words
// split at blanks but inside double quotes, "<alias>" as ana and "N" as 2.
std::vector<std::string> como_se_escribe(std::string_view orden) {
  std::vector<std::string> out;
  std::string palabra;
  bool comillas = false, hay = false;
  for (char c : orden) {
    if (c == '"') {
      comillas = !comillas;
      hay = true;
    } else if (c == ' ' && !comillas) {
      if (hay) out.push_back(std::exchange(palabra, {}));
      hay = false;
    } else {
      palabra += c;
      hay = true;
    }
  }
  if (hay) out.push_back(palabra);
  for (std::string& p : out) {
    if (p == "<alias>") p = "ana";
    if (p == "N") p = "2";
  }
  EXPECT_EQ(out.at(0), "ormelan");
  out[0] = ORMELAN_APP_PROGRAMA;
  return out;
}

// The texts a screen tells: its texts and the names of its nodes.
std::vector<std::string> dichos(const dravel_compositor::ViewNode& raiz) {
  std::vector<std::string> out;
  for (const dravel_compositor::ViewNode* v : prueba::nodos(raiz)) {
    if (!prueba::texto_de(*v).empty()) out.emplace_back(prueba::texto_de(*v));
    if (auto etiqueta = prueba::etiqueta_de(*v)) out.push_back(*etiqueta);
  }
  return out;
}

// The notice of the screen that names the file, if any.
std::optional<std::string> aviso_de(const dravel_compositor::ViewNode& raiz,
                                    const std::string& archivo) {
  for (const dravel_compositor::ViewNode* v : prueba::nodos(raiz))
    if (prueba::rol_de(*v) == dravel_compositor::kRoleAlert) {
      const auto etiqueta = prueba::etiqueta_de(*v);
      if (etiqueta && etiqueta->find("(" + archivo + ")") != std::string::npos) return etiqueta;
    }
  return std::nullopt;
}

// Every entry below the folder with its kind and bytes, a link as where it leads.
std::map<fs::path, std::pair<fs::file_type, std::string>> foto(const fs::path& carpeta) {
  std::map<fs::path, std::pair<fs::file_type, std::string>> out;
  for (const auto& entrada : fs::recursive_directory_iterator(carpeta)) {
    const fs::file_type tipo = entrada.symlink_status().type();
    out[entrada.path()] = {
        tipo, tipo == fs::file_type::symlink   ? fs::read_symlink(entrada.path()).string()
              : tipo == fs::file_type::regular ? ayllu_prueba::leer(entrada.path())
                                               : ""};
  }
  return out;
}

// What the screens that need the file say of it, damaged as `dano` says, and the command the
// notice names run as a person types it. The loads write nothing, over the file or beside it.
void dicen_sus_pantallas(const Archivo& archivo, const Ayllu& ayllu, const std::string& ruta,
                         Dano dano) {
  const auto antes = foto(ayllu.path());
  for (Vista vista : archivo.vistas) {
    SCOPED_TRACE(modelo::titulo(vista));
    Modelo m = modelo::cargar_de(ayllu.path(), vista, std::nullopt);
    const auto raiz = prueba::ver_entera(m);
    const std::vector<std::string> dicho = dichos(raiz);
    auto dice = [&](const std::string& texto) {
      return std::find(dicho.begin(), dicho.end(), texto) != dicho.end();
    };
    if (dano == Dano::Falta && archivo.si_falta) {
      if (vista == archivo.vistas.front()) {
        EXPECT_TRUE(dice(*archivo.si_falta)) << ::testing::PrintToString(dicho);
      }
      EXPECT_EQ(aviso_de(raiz, ruta), std::nullopt);
      continue;
    }
    const std::optional<std::string> aviso = aviso_de(raiz, ruta);
    ASSERT_TRUE(aviso) << ::testing::PrintToString(dicho);
    const std::string enlace = (fs::path(kMemoriaAusente) / fs::path(ruta).filename()).string();
    const std::string causa = dano == Dano::Falta     ? ""
                              : dano == Dano::Basura  ? ": "
                              : dano == Dano::Cortado ? ": " + archivo.cortado + "."
                              : dano == Dano::Carpeta ? ": en su lugar hay una carpeta."
                              : dano == Dano::Permiso
                                  ? ": no hay permiso para leerlo. Dale a ese archivo permiso de "
                                    "lectura."
                                  : ": en su lugar hay un enlace a un archivo que no está (" +
                                        enlace + "). Conecta el disco al que lleva el enlace";
    EXPECT_NE(aviso->find(causa), std::string::npos) << *aviso;
    if (dano == Dano::Falta) {
      EXPECT_TRUE(aviso->starts_with("Falta ") || aviso->find("no está") != std::string::npos)
          << *aviso;
    } else if (dano == Dano::Carpeta || dano == Dano::Permiso || dano == Dano::Enlace) {
      EXPECT_NE(aviso->find(" no se puede leer: "), std::string::npos) << *aviso;
    } else {
      EXPECT_NE(aviso->find(" está dañad"), std::string::npos) << *aviso;
    }
    // The way on: a copy, voting again, the permission, or a command that does it.
    EXPECT_TRUE(aviso->find("copia") != std::string::npos ||
                aviso->find("vuelve a votar") != std::string::npos ||
                aviso->ends_with("permiso de lectura.") ||
                aviso->ends_with("ormelan testigo apartar"))
        << *aviso;
    for (std::string_view marca : {"`", "::", ".."})
      EXPECT_EQ(aviso->find(marca), std::string::npos) << *aviso;
    for (const std::string& falso : archivo.falso)
      EXPECT_FALSE(dice(falso)) << falso << " in " << ::testing::PrintToString(dicho);
    for (const std::string& cierto : archivo.cierto)
      EXPECT_TRUE(dice(cierto)) << cierto << " in " << ::testing::PrintToString(dicho);
  }
  EXPECT_EQ(foto(ayllu.path()), antes);
  // The command a notice names does what it says over this folder, never refuses.
  const Modelo m = modelo::cargar_de(ayllu.path(), archivo.vistas.front(), std::nullopt);
  for (const auto& aviso :
       {m.constitucion_danada(), m.padron_danado(), m.asamblea_danada(), m.asamblea_danada(),
        m.acta_danada(), m.libro_danado(), m.testigo_danado()}) {
    if (!aviso || aviso->orden.empty()) continue;
    const dravel_ui::prueba::Salida hecho = dravel_ui::prueba::correr(
        como_se_escribe(aviso->orden), {}, {"ORMELAN_HOME=" + ayllu.path().string()});
    EXPECT_EQ(hecho.codigo, 0) << aviso->orden << "\n" << hecho.stdout_ << hecho.stderr_;
  }
}

// Each file missing, garbage, cut short, a folder, unreadable and a link to nowhere: a file really
// missing leaves the screen's own text; any other fault, and a missing file that another file
// names, is told by every screen that needs the file, as a notice naming it (its path in the
// folder) and the cause, with the way on (a copy, or a command that does it), and no screen says
// anything false of the folder meanwhile: no missing community, assembly, minutes or book.
TEST(CarpetaIlegible, EveryFileMissingDamagedCutShortOrAFolderIsToldByItsScreens) {
  for (const Archivo& archivo : archivos()) {
    for (Dano dano : kDanos) {
      SCOPED_TRACE(archivo.nombre + " " + std::string(nombre_de(dano)));
      Ayllu ayllu;
      archivo.armar(ayllu);
      const std::string ruta = archivo.ruta(ayllu);
      danar(ayllu.path() / ruta, dano, kMemoriaAusente);
      // Root reads a file without permission all the same: that one is read as another user.
      if (dano == Dano::Permiso)
        ayllu_prueba::como_otro_usuario(ayllu.path(),
                                        [&] { dicen_sus_pantallas(archivo, ayllu, ruta, dano); });
      else
        dicen_sus_pantallas(archivo, ayllu, ruta, dano);
    }
  }
}

// Every command the screens of `m` set in the code face, as they show it.
std::vector<std::string> ordenes_ofrecidas(Modelo m) {
  std::vector<std::string> out;
  for (const Vista vista :
       {Vista::Ayllu, Vista::Convocatoria, Vista::Asamblea, Vista::Acta, Vista::Libro}) {
    m.ventana.vista = vista;
    prueba::recorrer(prueba::ver_entera(m), [&](const dravel_compositor::ViewNode& v) {
      if (!v.text || !v.text->spans) return;
      for (const auto& span : *v.text->spans)
        if (span.family == std::string(prueba::tema().code_family)) {
          std::string orden = v.text->content.substr(span.start, span.end - span.start);
          if (std::find(out.begin(), out.end(), orden) == out.end()) out.push_back(orden);
        }
    });
  }
  return out;
}

// The arguments of a command as a person types it from the screen, the program's name left
// out: words apart by spaces, a quoted one whole, and each placeholder filled in for a
// community of ana, beto and ceci.
std::vector<std::string> argumentos_de(std::string_view orden) {
  std::vector<std::string> palabras;
  std::string palabra;
  bool entre_comillas = false, hay_palabra = false;
  for (const char c : orden) {
    if (c == '"') {
      entre_comillas = !entre_comillas;
      hay_palabra = true;
    } else if (c == ' ' && !entre_comillas) {
      if (hay_palabra) palabras.push_back(std::exchange(palabra, {}));
      hay_palabra = false;
    } else {
      palabra += c;
      hay_palabra = true;
    }
  }
  if (hay_palabra) palabras.push_back(palabra);
  EXPECT_FALSE(entre_comillas) << orden;
  std::vector<std::string> out;
  for (size_t i = 1; i < palabras.size(); ++i) {
    const std::string& p = palabras[i];
    if (p == "<alias…>" || p == "<alias...>")
      out.insert(out.end(), {"ana", "beto", "ceci"});
    else if (p == "<alias>")
      out.push_back("ana");
    else if (p == "<a,b>")
      out.push_back("ana,beto");
    else if (p == "M" || p == "N")
      out.push_back("2");
    else
      out.push_back(p);
    EXPECT_EQ(out.back().find('<'), std::string::npos) << "a placeholder left in " << orden;
  }
  EXPECT_EQ(palabras.empty() ? "" : palabras[0], "ormelan") << orden;
  return out;
}

// The commands the screens offer, filled in as a person would, run as they stand: they
// take an empty folder to a community with its call and its book, and a screen offers
// nothing its command refuses.
TEST(CarpetaVacia, TheCommandsItsScreensOfferRunAsTheyStand) {
  ayllu_prueba::Carpeta carpeta;
  std::vector<std::string> corridas;
  for (int ronda = 0; ronda < 3; ++ronda) {
    const Modelo m = modelo::cargar_de(carpeta.ruta(), Vista::Ayllu, std::nullopt);
    if (m.hay_asamblea() && m.hay_libro()) break;
    const std::vector<std::string> ordenes = ordenes_ofrecidas(m);
    ASSERT_FALSE(ordenes.empty()) << "a screen of a folder without a call or a book offers no "
                                     "command";
    for (const std::string& orden : ordenes) {
      SCOPED_TRACE(orden);
      const std::vector<std::string> argumentos = argumentos_de(orden);
      std::ostringstream salida, errores;
      std::istringstream entrada;
      ormelan_comandos::Contexto contexto{salida, errores, entrada};
      contexto.carpeta = carpeta.ruta();
      EXPECT_EQ(ormelan_comandos::ejecutar(argumentos, contexto), ormelan_comandos::kBien)
          << errores.str();
      corridas.push_back(argumentos.empty() ? "" : argumentos[0]);
    }
  }
  const Modelo m = modelo::cargar_de(carpeta.ruta(), Vista::Ayllu, std::nullopt);
  EXPECT_TRUE(m.hay_ayllu());
  EXPECT_TRUE(m.hay_asamblea());
  EXPECT_TRUE(m.hay_libro());
  EXPECT_EQ(corridas, (std::vector<std::string>{"constituir", "convocar", "libro"}));
}

// ---- The program in its window ----

constexpr const char* kDbusRunSession = "/usr/bin/dbus-run-session";  // dbus-daemon
constexpr const char* kServicioAtSpi =
    "/usr/share/dbus-1/services/org.a11y.Bus.service";  // at-spi2-core
constexpr const char* kXdotool = "/usr/bin/xdotool";    // xdotool
// Every wait below ends as soon as what it waits for comes; this bound only tells a program
// that is stuck from one that is slow on a busy machine.
constexpr std::chrono::seconds kPaciencia(180);
const std::string kPacienciaTexto = std::to_string(kPaciencia.count());

// The accessibility tree of the program's window as the AT-SPI client prints it.
std::string arbol() {
  return dravel_ui::prueba::correr(
             {"/usr/bin/timeout", kPacienciaTexto, ORMELAN_APP_SONDA, "arbol", "ormelan"}, {})
      .stdout_;
}

bool vivo(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

// A folder as the window meets it: how it is made, the screen looked at, and the patterns
// of what AT-SPI reads there once the folder is loaded ("!…": no line).
struct EnVentana {
  std::string nombre;
  std::function<void(Ayllu&)> preparar;
  Vista vista;
  std::function<std::vector<std::string>(const Ayllu&)> patrones;
};

// The cases above, and a few files of the table, each damaged one way: the screen's notice
// names the file as the load does, and the false texts stay away.
std::vector<EnVentana> en_ventana() {
  std::vector<EnVentana> out;
  for (const Caso& caso : casos())
    out.push_back({caso.nombre, [&caso](Ayllu& a) { caso.preparar(a); }, caso.vista,
                   [&caso](const Ayllu& a) {
                     const std::string texto = caso.texto_en(a);
                     return std::vector<std::string>{caso.estado ? "|" + texto + "|" : texto};
                   }});
  const std::pair<std::string_view, Dano> filas[] = {
      {"libro", Dano::Basura},      {"acta", Dano::Cortado}, {"padrón", Dano::Carpeta},
      {"sobre", Dano::Cortado},     {"sobre", Dano::Enlace}, {"semilla", Dano::Enlace},
      {"constitución", Dano::Falta}};
  for (const auto& [nombre, dano] : filas) {
    const Archivo& archivo = *std::find_if(archivos().begin(), archivos().end(),
                                           [&](const Archivo& a) { return a.nombre == nombre; });
    const Vista vista = archivo.vistas.front();
    out.push_back({archivo.nombre + " " + std::string(nombre_de(dano)),
                   [&archivo, dano](Ayllu& a) {
                     archivo.armar(a);
                     danar(a.path() / archivo.ruta(a), dano, kMemoriaAusente);
                   },
                   vista,
                   [&archivo, vista](const Ayllu& a) {
                     const Modelo m = modelo::cargar_de(a.path(), vista, std::nullopt);
                     std::vector<std::string> patrones = {
                         "|" + aviso_de(prueba::ver_entera(m), archivo.ruta(a)).value_or("?") +
                         "|"};
                     for (const std::string& falso : archivo.falso)
                       patrones.push_back("!|" + falso);
                     return patrones;
                   }});
  }
  return out;
}

// The program's window id once it is mapped, waited for by xdotool.
std::string ventana_de(pid_t pid) {
  const dravel_ui::prueba::Salida ventana =
      dravel_ui::prueba::correr({"/usr/bin/timeout", kPacienciaTexto, kXdotool, "search", "--sync",
                                 "--onlyvisible", "--pid", std::to_string(pid)},
                                {});
  EXPECT_EQ(ventana.codigo, 0) << "no window of the program mapped within " << kPacienciaTexto
                               << " s: " << ventana.stderr_;
  return ventana.stdout_.substr(0, ventana.stdout_.find('\n'));
}

// One case a test of its own, named by the case's letters and digits.
class CarpetaIlegibleEnVentana : public testing::TestWithParam<size_t> {};

// Run inside the session the test below starts, with DISPLAY naming its X server.
TEST_P(CarpetaIlegibleEnVentana, DISABLED_EnSuSesion) {
  const EnVentana caso = en_ventana()[GetParam()];
  SCOPED_TRACE(caso.nombre);
  Ayllu ayllu;
  caso.preparar(ayllu);
  const std::vector<std::string> patrones = caso.patrones(ayllu);
  dravel_ui::prueba::Hijo app = dravel_ui::prueba::lanzar(
      {ORMELAN_APP_PROGRAMA}, {"WAYLAND_DISPLAY"}, {"ORMELAN_HOME=" + ayllu.path().string()});
  ASSERT_GT(app.pid, 0);

  // Another screen is reached by its digit, as a member would.
  if (caso.vista != Vista::Asamblea) {
    const std::string id = ventana_de(app.pid);
    ASSERT_FALSE(id.empty());
    const std::string digito = std::to_string(static_cast<int>(caso.vista) + 1);
    for (std::vector<std::string> orden :
         {std::vector<std::string>{"windowfocus", "--sync", id}, {"key", digito}}) {
      orden.insert(orden.begin(), {"/usr/bin/timeout", kPacienciaTexto, kXdotool});
      ASSERT_EQ(dravel_ui::prueba::correr(orden, {}).codigo, 0) << orden[3];
    }
  }

  // The load's text reaches the window, under the screen's heading; the placeholder before
  // it says only "abriendo el ayllu…".
  std::vector<std::string> espera = {"/usr/bin/timeout",
                                     std::to_string(kPaciencia.count() + 10),
                                     ORMELAN_APP_SONDA,
                                     "esperar",
                                     "ormelan",
                                     kPacienciaTexto,
                                     "heading|" + std::string(modelo::titulo(caso.vista)) + "|"};
  espera.insert(espera.end(), patrones.begin(), patrones.end());
  const dravel_ui::prueba::Salida visto = dravel_ui::prueba::correr(espera, {});
  EXPECT_EQ(visto.codigo, 0) << "the window did not show what the folder holds within "
                             << kPacienciaTexto << " s\n"
                             << visto.stderr_ << visto.stdout_;

  // A while later it is still up, and still answers.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(vivo(app.pid));
  EXPECT_NE(arbol().find(patrones.front()), std::string::npos);

  const std::string id = ventana_de(app.pid);
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(dravel_ui::prueba::pedir_cierre(getenv("DISPLAY"), std::stoul(id)));
  const dravel_ui::prueba::Salida salida = dravel_ui::prueba::esperar(app, kPaciencia);
  EXPECT_EQ(salida.codigo, 0) << salida.stderr_;
}

// The case in a session of its own: an X server, D-Bus and the accessibility registry.
TEST_P(CarpetaIlegibleEnVentana, ShowsTheTextStaysUpAndClosesWithZero) {
  ASSERT_TRUE(fs::exists(kDbusRunSession)) << kDbusRunSession << " is missing: install dbus-daemon";
  ASSERT_TRUE(fs::exists(kServicioAtSpi)) << kServicioAtSpi << " is missing: install at-spi2-core";
  ASSERT_TRUE(fs::exists(kXdotool)) << kXdotool << " is missing: install xdotool";
  dravel_ui::prueba::ServidorX servidor;
  ASSERT_FALSE(servidor.display().empty()) << servidor.error();
  const std::string nombre = testing::UnitTest::GetInstance()->current_test_info()->name();
  const std::string filtro =
      std::string(testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) +
      ".DISABLED_EnSuSesion" + nombre.substr(nombre.find('/'));
  // Every wait of the case is bounded on its own; the whole case, with its session, is
  // given all of them.
  const auto limite = 4 * kPaciencia;
  const dravel_ui::prueba::Salida salida = dravel_ui::prueba::esperar(
      dravel_ui::prueba::lanzar(
          {kDbusRunSession, "--", fs::read_symlink("/proc/self/exe").string(),
           "--gtest_also_run_disabled_tests", "--gtest_filter=" + filtro},
          {"AT_SPI_BUS_ADDRESS", "NO_AT_BRIDGE"},
          {"DISPLAY=" + servidor.display(), "XDG_RUNTIME_DIR=" + servidor.runtime().string()}),
      limite);
  EXPECT_EQ(salida.codigo, 0) << (salida.codigo == 128 + SIGKILL
                                      ? "the case did not end within " +
                                            std::to_string(limite.count()) + " s\n"
                                      : "")
                              << salida.stdout_ << salida.stderr_;
}

// "constitución dañada" gives "constituci_n_da_ada".
std::string nombre_de_prueba(const std::string& nombre) {
  std::string out;
  for (const char c : nombre) {
    const bool letra = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (letra)
      out += c;
    else if (!out.empty() && out.back() != '_')
      out += '_';
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Casos, CarpetaIlegibleEnVentana,
                         testing::Range<size_t>(0, en_ventana().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                           return nombre_de_prueba(en_ventana()[info.param].nombre);
                         });

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_app
