// Each command over real folders: its success and what it wrote, each refusal with its line
// and exit code, and that a refused command leaves the folder byte for byte as it was.
#include <ayllu_prueba/disco.h>
#include <ayllu_prueba/hostil.h>
#include <ayllu_prueba/patron.h>
#include <base/hex.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <kelmo_ayllu/constitucion.h>
#include <ormelan_libro/libro.h>
#include <ormelan_modelo/acciones.h>
#include <ormelan_modelo/modelo.h>
#include <ormelan_modelo/testigo.h>
#include <ormelan_store/almacen.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "../../ormelan-modelo/tests/ayllu.h"
#include "prueba.h"

namespace ormelan_comandos {
namespace AYLLU_ARCHIVO_PRUEBA {

using ayllu_prueba::con_dir;

namespace fs = std::filesystem;
using prueba::Carpeta;
using prueba::correr;
using prueba::foto;
using Preparar = std::function<void(const fs::path&)>;

struct Rechazado {
  std::string_view nombre;
  Preparar preparar;
  std::vector<std::string> argumentos;
  int codigo;
  // The first line on the error stream; "{dir}" stands for the folder and every "{id}" for
  // the first 12 hexadecimal digits of the assembly in course.
  std::string linea;
};

// Every case is refused with its code and line, followed by the usage when it was not
// understood, and the folder stays as it was, byte for byte, with nothing beside it: not
// created when it did not exist. An argument too long to show is never shown whole.
void rechazan(std::span<const Rechazado> casos) {
  for (const Rechazado& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    Carpeta carpeta;
    const fs::path dir = carpeta.ruta() / "ayllu";
    if (caso.preparar) caso.preparar(dir);
    std::string linea = con_dir(caso.linea, dir);
    if (const auto id = ormelan_store::Almacen(dir).actual()) {
      for (size_t at; (at = linea.find("{id}")) != std::string::npos;)
        linea.replace(at, 4, ormelan_store::hex(*id).substr(0, 12));
      for (size_t at; (at = linea.find("{hex}")) != std::string::npos;)
        linea.replace(at, 5, ormelan_store::hex(*id));
    }
    const auto antes = foto(carpeta.ruta());
    const auto c = correr(dir, caso.argumentos);
    EXPECT_EQ(c.codigo, caso.codigo) << c;
    EXPECT_EQ(c.salida, "");
    const std::string primera = c.errores.substr(0, c.errores.find('\n'));
    EXPECT_EQ(primera, linea);
    if (caso.codigo == kRechazo) {
      EXPECT_EQ(c.errores, primera + "\n");
    } else {
      EXPECT_NE(c.errores.find("\nuso: ormelan "), std::string::npos);
    }
    for (const std::string& argumento : caso.argumentos)
      if (argumento.size() > 100) {
        EXPECT_EQ(c.errores.find(argumento), std::string::npos);
      }
    EXPECT_EQ(foto(carpeta.ruta()), antes);
  }
}

std::vector<std::string> con(std::vector<std::string> base, std::vector<std::string> mas) {
  base.insert(base.end(), mas.begin(), mas.end());
  return base;
}

void constituida(const fs::path& dir) { prueba::preparar(dir, {prueba::kConstituir}); }
void convocada(const fs::path& dir) {
  prueba::preparar(dir, {prueba::kConstituir, prueba::kConvocar});
}
// The sample community's assembly closed with ana and beto present, its minutes signed by
// the members given, with the book opened or not.
void cerrada(const fs::path& dir, std::initializer_list<const char*> firman, bool libro = true) {
  prueba::preparar(dir, {prueba::kConstituir, prueba::kConvocar});
  if (libro) prueba::preparar(dir, {prueba::kLibroAbrir});
  for (const char* alias : {"ana", "beto"})
    ASSERT_TRUE(ormelan_app::modelo::asistir(ormelan_store::Almacen(dir), alias));
  ASSERT_TRUE(ormelan_app::modelo::cerrar(ormelan_store::Almacen(dir), 0));
  for (const char* alias : firman)
    ASSERT_TRUE(ormelan_app::modelo::firmar(ormelan_store::Almacen(dir), alias));
}
// One byte of beto's signature on the constitution flipped in the file, nothing else.
void sello_roto(const fs::path& dir) {
  const auto acta = ormelan_store::Almacen(dir).constitucion();
  ASSERT_TRUE(acta);
  ASSERT_TRUE(
      prueba::cambiar_un_byte(dir / "constitucion.acta", acta->firmas.signatures.at(1).signature));
  ASSERT_TRUE(ormelan_store::Almacen(dir).constitucion()) << "the file still reads";
}
constexpr std::string_view kSelloRoto =
    "la constitución {dir}/constitucion.acta no se verifica: le falta la firma válida de beto "
    "sobre su sello. No se trabaja sobre ella: recupera ese archivo de una copia";

TEST(Constituir, WritesTheSeedsTheRollAndTheSignedConstitution) {
  Carpeta carpeta;
  const fs::path dir = carpeta.ruta() / "ayllu";
  const auto c = correr(dir, prueba::kConstituir);
  ASSERT_EQ(c.codigo, kBien) << c;
  EXPECT_EQ(c.errores, "");
  EXPECT_NE(c.salida.find("ayllu constituido en " + dir.string() +
                          ": ana, beto y ceci (3 miembros), umbral 2 de 3, enmendar exige 3"),
            std::string::npos)
      << c.salida;

  const ormelan_store::Almacen almacen(dir);
  const auto acta = almacen.constitucion();
  ASSERT_TRUE(acta) << acta.error();
  EXPECT_TRUE(acta->verificar());
  EXPECT_EQ(acta->constitucion.umbral, 2u);
  EXPECT_EQ(acta->constitucion.umbral_enmienda, 3u);
  const auto padron = almacen.padron();
  ASSERT_TRUE(padron);
  ASSERT_EQ(padron->size(), 3u);
  std::set<base::ByteArray<32>> semillas;
  for (size_t i = 0; i < 3; ++i) {
    const std::string alias = prueba::kConstituir[5 + i];
    const fs::path archivo = dir / "claves" / (alias + ".seed");
    struct stat st {};
    ASSERT_EQ(::stat(archivo.c_str(), &st), 0) << archivo;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << archivo;
    const auto par = almacen.keypair(alias);
    ASSERT_TRUE(par);
    semillas.insert(*almacen.semilla(alias));
    EXPECT_EQ((*padron)[i].name, alias);
    EXPECT_EQ((*padron)[i].id(), par->identity_id());
    EXPECT_EQ(acta->constitucion.miembros[i], par->identity_id());
  }
  // The community's own key is a seed of its own, under a name the window does not offer.
  const auto comunidad = almacen.keypair("_ayllu");
  ASSERT_TRUE(comunidad);
  EXPECT_EQ(comunidad->identity_id(), acta->constitucion.comunidad);
  semillas.insert(*almacen.semilla("_ayllu"));
  EXPECT_EQ(semillas.size(), 4u) << "every seed is drawn anew";
  // Nothing is left beside the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(carpeta.ruta()), fs::directory_iterator()), 1);

  const auto modelo = ormelan_app::modelo::cargar_de(dir, ormelan_app::modelo::Vista::Ayllu, {});
  EXPECT_TRUE(modelo.hay_ayllu());
  EXPECT_TRUE(modelo.ayllu()->constitucion_firmada);
  EXPECT_EQ(modelo.alias_locales(), (std::vector<std::string>{"ana", "beto", "ceci"}));
  ASSERT_EQ(modelo.miembros().size(), 3u);
  EXPECT_TRUE(modelo.miembros()[0].llave_aqui);
}

TEST(Constituir, IntoAnEmptyFolderOrOneHoldingOnlyItsLock) {
  const std::pair<std::string_view, Preparar> casos[] = {
      {"empty folder", [](const fs::path& d) { fs::create_directories(d); }},
      {"only the lock", [](const fs::path& d) { prueba::escribir(d / ".cerrojo", ""); }},
      {"missing parents", {}},
      {"a link to an empty folder",
       [](const fs::path& d) {
         fs::create_directories(d.parent_path() / "real");
         fs::create_directory_symlink("real", d);
       }},
  };
  for (const auto& [nombre, preparar] : casos) {
    SCOPED_TRACE(nombre);
    Carpeta carpeta;
    const fs::path dir = carpeta.ruta() / "a" / "b";
    if (preparar) preparar(dir);
    const auto c = correr(dir, prueba::kConstituir);
    ASSERT_EQ(c.codigo, kBien) << c;
    EXPECT_TRUE(ormelan_store::Almacen(dir).constitucion());
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(dir)) || fs::is_symlink(dir));
  }
}

// The way on from a folder that holds a community: another folder.
const std::string kOtraCarpeta =
    "; uno nuevo se constituye en otra carpeta: ORMELAN_HOME=<otra carpeta> ormelan constituir";

TEST(Constituir, RefusalsNameWhatIsWrongAndWriteNothing) {
  const auto basura = [](std::string nombre) {
    return [nombre](const fs::path& d) { prueba::escribir(d / nombre, "\x01garbage"); };
  };
  const std::vector<Rechazado> casos = {
      // Over a community, the way on is another folder.
      {"a community", constituida, prueba::kConstituir, kRechazo,
       "ormelan constituir: {dir} ya tiene un ayllu (constitucion.acta): no se constituye otro "
       "encima" +
           kOtraCarpeta},
      {"a damaged constitution", basura("constitucion.acta"), prueba::kConstituir, kRechazo,
       "ormelan constituir: {dir} ya tiene un ayllu (constitucion.acta): no se constituye otro "
       "encima" +
           kOtraCarpeta},
      {"a roll alone", basura("padron.pad"), prueba::kConstituir, kRechazo,
       "ormelan constituir: {dir} ya tiene un ayllu (padron.pad): no se constituye otro encima" +
           kOtraCarpeta},
      {"other files", basura("notas.txt"), prueba::kConstituir, kRechazo,
       "ormelan constituir: {dir} ya tiene archivos y ningún ayllu (notas.txt): constituye en "
       "una carpeta vacía o nueva"},
      {"a file in its place", [](const fs::path& d) { prueba::escribir(d, "x"); },
       prueba::kConstituir, kRechazo, "ormelan constituir: {dir} existe y no es una carpeta"},
      {"threshold 0",
       {},
       {"constituir", "--umbral", "0", "ana", "beto"},
       kRechazo,
       "ormelan constituir: umbral 0: el ayllu tendría 2 miembros, el umbral va de 1 a 2"},
      {"threshold above the members",
       {},
       {"constituir", "--umbral", "2", "ana"},
       kRechazo,
       "ormelan constituir: umbral 2: el ayllu tendría 1 miembro, el umbral va de 1 a 1"},
      {"amendment threshold above",
       {},
       {"constituir", "--umbral", "1", "--enmienda", "3", "ana", "beto"},
       kRechazo,
       "ormelan constituir: «--enmienda 3»: el ayllu tendría 2 miembros, enmendar exige de 1 a 2"},
      {"amendment threshold 0",
       {},
       {"constituir", "--umbral", "1", "--enmienda", "0", "ana", "beto"},
       kRechazo,
       "ormelan constituir: «--enmienda 0»: el ayllu tendría 2 miembros, enmendar exige de 1 a 2"},
      {"empty alias",
       {},
       {"constituir", "--umbral", "1", "ana", ""},
       kRechazo,
       "ormelan constituir: un alias vacío no nombra a nadie"},
      {"alias with a separator",
       {},
       {"constituir", "--umbral", "1", "ana", "../beto"},
       kRechazo,
       "ormelan constituir: el alias «../beto» no sirve de nombre de archivo (sin «/», «\\», «:», "
       "ni «.» o «..»)"},
      {"alias ..",
       {},
       {"constituir", "--umbral", "1", ".."},
       kRechazo,
       "ormelan constituir: el alias «..» no sirve de nombre de archivo (sin «/», «\\», «:», ni "
       "«.» o «..»)"},
      {"alias .",
       {},
       {"constituir", "--umbral", "1", "."},
       kRechazo,
       "ormelan constituir: el alias «.» no sirve de nombre de archivo (sin «/», «\\», «:», ni "
       "«.» o «..»)"},
      {"duplicate alias",
       {},
       {"constituir", "--umbral", "1", "ana", "beto", "ana"},
       kRechazo,
       "ormelan constituir: el alias «ana» está repetido"},
      {"reserved alias",
       {},
       {"constituir", "--umbral", "1", "ana", "_ayllu"},
       kRechazo,
       "ormelan constituir: el alias «_ayllu» empieza con «_», que queda para las llaves propias "
       "de la carpeta"},
      {"alias not UTF-8",
       {},
       {"constituir", "--umbral", "1", "an\xff"},
       kRechazo,
       "ormelan constituir: el alias «an\uFFFD» no es texto UTF-8"},
      // Aliases become signed names and file names, and the lines print them: what a terminal
      // acts on or hides is refused at once, and shown escaped.
      {"alias clearing the terminal",
       {},
       {"constituir", "--umbral", "1", "ana\x1b[2J"},
       kRechazo,
       "ormelan constituir: el alias «ana\\u{1b}[2J» lleva caracteres de control o de formato"},
      {"alias with a line end",
       {},
       {"constituir", "--umbral", "1", "ana\nbeto"},
       kRechazo,
       "ormelan constituir: el alias «ana\\u{a}beto» lleva caracteres de control o de formato"},
      {"alias with a tab",
       {},
       {"constituir", "--umbral", "1", "ana\tb"},
       kRechazo,
       "ormelan constituir: el alias «ana\\u{9}b» lleva caracteres de control o de formato"},
      {"alias with DEL",
       {},
       {"constituir", "--umbral", "1", "ana\x7f"},
       kRechazo,
       "ormelan constituir: el alias «ana\\u{7f}» lleva caracteres de control o de formato"},
      {"alias with a C1 control",
       {},
       {"constituir", "--umbral", "1", "ana\u009b31m"},
       kRechazo,
       "ormelan constituir: el alias «ana\\u{9b}31m» lleva caracteres de control o de formato"},
      {"alias turned right to left",
       {},
       {"constituir", "--umbral", "1", "\u202eana"},
       kRechazo,
       "ormelan constituir: el alias «\\u{202e}ana» lleva caracteres de control o de formato"},
      {"alias of 10 kB",
       {},
       {"constituir", "--umbral", "1", std::string(10000, 'a')},
       kRechazo,
       "ormelan constituir: el alias «" + std::string(40, 'a') +
           "…» es demasiado largo: un alias va hasta 40 bytes"},
      {"no threshold", {}, {"constituir", "ana"}, kUso, "ormelan constituir: falta «--umbral»"},
      {"threshold not a number",
       {},
       {"constituir", "--umbral", "dos", "ana"},
       kUso,
       "ormelan constituir: «--umbral» espera un número entero, no «dos»"},
      {"no members",
       {},
       {"constituir", "--umbral", "1"},
       kUso,
       "ormelan constituir: faltan los alias de los miembros"},
      {"unknown flag",
       {},
       {"constituir", "--umbral", "1", "--rapido", "ana"},
       kUso,
       "ormelan constituir: no conozco la opción «--rapido»"},
  };
  rechazan(casos);
}

TEST(Constituir, OneMemberIsOneMember) {
  Carpeta carpeta;
  const auto c = correr(carpeta.ruta() / "ayllu", {"constituir", "--umbral", "1", "ana"});
  ASSERT_EQ(c.codigo, kBien) << c;
  EXPECT_NE(c.salida.find(": ana (1 miembro), umbral 1 de 1, enmendar exige 1;"), std::string::npos)
      << c.salida;
}

TEST(Convocar, TheShortestCallWorks) {
  Carpeta carpeta;
  const fs::path dir = carpeta.ruta() / "ayllu";
  constituida(dir);
  const auto c = correr(dir, {"convocar", "--como", "ana", "--inicia", "+10d", "--quorum", "2",
                              "--punto", "1:título", "--propuesta", "1:texto"});
  ASSERT_EQ(c.codigo, kBien) << c;
  const ormelan_store::Almacen almacen(dir);
  const auto asamblea = almacen.asamblea(*almacen.actual());
  ASSERT_TRUE(asamblea) << asamblea.error();
  const auto& llamada = asamblea->convocatoria.convocatoria;
  EXPECT_EQ(llamada.convocada, prueba::kAhora);
  EXPECT_EQ(llamada.inicia, prueba::kAhora + 10 * 86400);
  EXPECT_EQ(llamada.quorum, 2u);
  EXPECT_EQ(llamada.convocante, almacen.keypair("ana")->identity_id());
  const auto propuesta = format::cable::hash(base::as_bytes(std::string_view("texto")));
  ASSERT_EQ(llamada.orden.size(), 1u);
  EXPECT_EQ(llamada.orden[0], (ormelan_core::PuntoOrden{"1", "título", propuesta, true}));
  ASSERT_EQ(asamblea->deliberaciones.size(), 1u);
  EXPECT_EQ(asamblea->deliberaciones[0].propuesta, propuesta);
  const auto acta = almacen.constitucion();
  EXPECT_TRUE(asamblea->convocatoria.verificar(acta->constitucion, *almacen.padron(), {}));
  EXPECT_EQ(c.salida, "convocada la asamblea " + ormelan_store::hex(asamblea->id()).substr(0, 12) +
                          " para el 2025-12-25 12:00 UTC: 1 punto (1 se vota), quórum 2; "
                          "convoca ana\n");
}

TEST(Convocar, OpenSecretAndInformingItemsWithTheirProposals) {
  Carpeta carpeta;
  const fs::path dir = carpeta.ruta() / "ayllu";
  convocada(dir);
  const auto modelo = ormelan_app::modelo::cargar_de(dir, ormelan_app::modelo::Vista::Asamblea, {});
  ASSERT_TRUE(modelo.hay_asamblea()) << modelo.aviso();
  EXPECT_EQ(modelo.asamblea()->lugar, "Casa comunal");
  EXPECT_EQ(modelo.asamblea()->convocante, "ana");
  EXPECT_EQ(modelo.asamblea()->quorum, 2u);
  ASSERT_EQ(modelo.puntos().size(), 3u);
  struct Fila {
    std::string clave, titulo, propuesta;
    bool se_vota, tiene_propuesta, secreta;
  };
  const Fila esperadas[] = {{"1", "Faena", "Faena de limpieza del canal", true, true, false},
                            {"2", "Cuota", "Cuota para la bomba de agua", true, true, true},
                            {"3", "Informe de la directiva", "", false, false, false}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto& p = modelo.puntos()[i];
    EXPECT_EQ(p.clave, esperadas[i].clave);
    EXPECT_EQ(p.titulo, esperadas[i].titulo);
    EXPECT_EQ(p.propuesta, esperadas[i].propuesta);
    EXPECT_EQ(p.se_vota, esperadas[i].se_vota);
    EXPECT_EQ(p.tiene_propuesta, esperadas[i].tiene_propuesta);
    EXPECT_EQ(p.secreta, esperadas[i].secreta);
  }
  // The members can act on it at once: presence and the open vote.
  EXPECT_TRUE(ormelan_app::modelo::asistir(ormelan_store::Almacen(dir), "beto"));
  EXPECT_TRUE(ormelan_app::modelo::votar(ormelan_store::Almacen(dir), "beto", "1", 0));
}

TEST(Convocar, AnAbsoluteStartInUtc) {
  Carpeta carpeta;
  const fs::path dir = carpeta.ruta() / "ayllu";
  constituida(dir);
  for (const char* inicio : {"2026-02-28 18:30", "2026-02-28T18:30"}) {
    const auto c = correr(dir, {"convocar", "--como", "ana", "--inicia", inicio, "--quorum", "1",
                                "--punto", "1:a", "--informa", "1", "--reemplazar"});
    ASSERT_EQ(c.codigo, kBien) << c;
    const ormelan_store::Almacen almacen(dir);
    // date -u -d '2026-02-28 18:30' +%s
    EXPECT_EQ(almacen.asamblea(*almacen.actual())->convocatoria.convocatoria.inicia, 1772303400u);
  }
}

// An assembly with presences and votes but no minutes holds the next call back, which says
// where it is closed; replaced, it stays on disk, and the call and every later command say
// that it gives no minutes, writing nothing.
TEST(Convocar, AnOpenAssemblyIsReplacedOnlyWhenAskedAndStaysOnDisk) {
  Carpeta carpeta;
  const fs::path dir = carpeta.ruta() / "ayllu";
  convocada(dir);
  const ormelan_store::Almacen almacen(dir);
  const auto primera = *almacen.actual();
  const std::string nombre = ormelan_store::hex(primera);
  for (const char* alias : {"ana", "beto"}) {
    ASSERT_TRUE(ormelan_app::modelo::asistir(ormelan_store::Almacen(dir), alias));
    ASSERT_TRUE(ormelan_app::modelo::votar(ormelan_store::Almacen(dir), alias, "1", 0));
  }
  const std::vector<std::string> otra = {
      "convocar", "--como",      "beto",        "--inicia",        "+1d", "--quorum", "2",
      "--punto",  "1:Otra cosa", "--propuesta", "1:Otra propuesta"};
  const auto antes = foto(dir);
  const auto negada = correr(dir, otra);
  EXPECT_EQ(negada.codigo, kRechazo);
  EXPECT_EQ(negada.errores, "ormelan convocar: la asamblea en curso " + nombre.substr(0, 12) +
                                " (convocada por ana para el 2025-12-25 12:00 UTC) todavía no "
                                "tiene acta: se cierra en la ventana, en La asamblea; para "
                                "reemplazarla igual, «--reemplazar» (apartada así, ya no da "
                                "acta)\n");
  EXPECT_EQ(foto(dir), antes);

  const auto guardada = prueba::leer_bytes(dir / "asambleas" / nombre);
  const auto reemplazo = correr(dir, con(otra, {"--reemplazar"}));
  ASSERT_EQ(reemplazo.codigo, kBien) << reemplazo;
  EXPECT_TRUE(reemplazo.salida.starts_with(
      "aparto la asamblea " + nombre.substr(0, 12) +
      " (convocada por ana para el 2025-12-25 12:00 UTC), que no tenía acta: queda en " +
      (dir / "asambleas" / nombre).string() +
      " con sus presencias y votos, y ya no da acta: ni la ventana ni una orden la "
      "cierran\nconvocada la "))
      << reemplazo.salida;
  EXPECT_NE(*almacen.actual(), primera);
  EXPECT_EQ(prueba::leer_bytes(dir / "asambleas" / nombre), guardada);

  const auto apartada = foto(carpeta.ruta());
  for (const char* orden : {"firmar", "asentar"}) {
    SCOPED_TRACE(orden);
    const auto c =
        correr(dir, {"acta", orden, "--asamblea", nombre.substr(0, 12), "--como", "ana"});
    EXPECT_EQ(c.codigo, kRechazo);
    EXPECT_EQ(c.errores, "ormelan acta " + std::string(orden) + ": la asamblea " +
                             nombre.substr(0, 12) +
                             " no tiene acta, y ya no la da: se apartó sin cerrarse cuando se "
                             "convocó otra\n");
    EXPECT_EQ(foto(carpeta.ruta()), apartada);
  }
}

// An assembly that has not reached its quorum cannot be closed, in the window or anywhere: the
// next call, and the minutes' commands, say so and name the way on that works, and with it the
// assembly is set aside as any other without minutes.
TEST(Convocar, AnAssemblyWithoutQuorumNamesReemplazarAsTheWayOn) {
  const std::vector<std::string> otra = {
      "convocar", "--como",      "beto",        "--inicia",        "+1d", "--quorum", "2",
      "--punto",  "1:Otra cosa", "--propuesta", "1:Otra propuesta"};
  for (const std::vector<std::string>& presentes :
       {std::vector<std::string>{}, std::vector<std::string>{"ana"}}) {
    SCOPED_TRACE(presentes.size());
    Carpeta carpeta;
    const fs::path dir = carpeta.ruta() / "ayllu";
    convocada(dir);
    for (const std::string& alias : presentes)
      ASSERT_TRUE(ormelan_app::modelo::asistir(ormelan_store::Almacen(dir), alias));
    const ormelan_store::Almacen almacen(dir);
    const auto primera = *almacen.actual();
    const std::string nombre = ormelan_store::hex(primera);
    const std::string cual =
        nombre.substr(0, 12) + " (convocada por ana para el 2025-12-25 12:00 UTC)";

    const auto antes = foto(dir);
    const auto negada = correr(dir, otra);
    EXPECT_EQ(negada.codigo, kRechazo);
    EXPECT_EQ(negada.errores, "ormelan convocar: la asamblea en curso " + cual +
                                  " todavía no tiene acta, y sin quórum no se puede cerrar (" +
                                  std::to_string(presentes.size()) +
                                  " de 3 presentes, quórum 2): para convocar otra, "
                                  "«--reemplazar» (apartada así, ya no da acta)\n");
    EXPECT_EQ(foto(dir), antes);
    // The minutes' commands send the user the same way, not to the window.
    for (const char* orden : {"firmar", "asentar"}) {
      SCOPED_TRACE(orden);
      const auto c = correr(dir, {"acta", orden, "--como", "ana"});
      EXPECT_EQ(c.codigo, kRechazo);
      EXPECT_EQ(c.errores, "ormelan acta " + std::string(orden) + ": la asamblea " +
                               nombre.substr(0, 12) +
                               " todavía no tiene acta, y sin quórum no se puede cerrar (" +
                               std::to_string(presentes.size()) +
                               " de 3 presentes, quórum 2): para convocar otra, «ormelan "
                               "convocar --reemplazar» (apartada así, ya no da acta)\n");
      EXPECT_EQ(foto(dir), antes);
    }

    const auto reemplazo = correr(dir, con(otra, {"--reemplazar"}));
    ASSERT_EQ(reemplazo.codigo, kBien) << reemplazo;
    EXPECT_TRUE(reemplazo.salida.starts_with(
        "aparto la asamblea " + cual + ", que no tenía acta: queda en " +
        (dir / "asambleas" / nombre).string() +
        " con sus presencias y votos, y ya no da acta: ni la ventana ni una orden la "
        "cierran\nconvocada la "))
        << reemplazo.salida;
    EXPECT_NE(*almacen.actual(), primera);
  }
}

// Two calls with the same terms in the same second, as a hurried user or a script makes them:
// the second takes an id of its own, and the assembly in course keeps its presences, votes and
// openings. The call's form is kept: its time moves on by a second, its start with it.
TEST(Convocar, TwoCallsInOneSecondKeepTheFirstAssemblyWhole) {
  Carpeta carpeta;
  const fs::path dir = carpeta.ruta() / "ayllu";
  constituida(dir);
  const ormelan_store::Almacen almacen(dir);
  const auto llamada = con(prueba::kConvocar, {"--reemplazar"});
  ASSERT_EQ(correr(dir, llamada).codigo, kBien);
  const auto primera = *almacen.actual();
  using namespace ormelan_app::modelo;
  for (const char* alias : {"ana", "beto"}) {
    ASSERT_TRUE(asistir(ormelan_store::Almacen(dir), alias));
    ASSERT_TRUE(votar(ormelan_store::Almacen(dir), alias, "1", 0));
    ASSERT_TRUE(votar(ormelan_store::Almacen(dir), alias, "2", 1));
  }
  ASSERT_TRUE(abrir_sobre(ormelan_store::Almacen(dir), "ana", "2"));
  const auto archivo = dir / "asambleas" / ormelan_store::hex(primera);
  const auto guardada = prueba::leer_bytes(archivo);

  std::vector<ormelan_store::Id> ids = {primera};
  for (uint64_t mas = 1; mas <= 2; ++mas) {
    const auto c = correr(dir, llamada);
    ASSERT_EQ(c.codigo, kBien) << c;
    const auto id = *almacen.actual();
    EXPECT_EQ(std::find(ids.begin(), ids.end(), id), ids.end()) << "a new id each time";
    ids.push_back(id);
    const auto& nueva = almacen.asamblea(id)->convocatoria.convocatoria;
    EXPECT_EQ(nueva.convocada, prueba::kAhora + mas);
    EXPECT_EQ(nueva.inicia, prueba::kAhora + mas + 10 * 86400);
  }
  EXPECT_EQ(prueba::leer_bytes(archivo), guardada);
  const auto vieja = almacen.asamblea(primera);
  ASSERT_TRUE(vieja);
  EXPECT_EQ(vieja->presencias.signatures.size(), 2u);
}

// Minutes signed but not yet in the book hold the next call back, which says what they still
// need; asked to replace them, the call sets them aside, says so, and the commands sign and
// enter them afterwards by the number it gave.
TEST(Convocar, MinutesNotYetInTheBookAreKeptAndCanStillBeEntered) {
  Carpeta carpeta;
  const fs::path dir = carpeta.ruta() / "ayllu";
  cerrada(dir, {"ana"});
  const ormelan_store::Almacen almacen(dir);
  const auto primera = *almacen.actual();
  const std::string nombre = ormelan_store::hex(primera), corto = nombre.substr(0, 12);
  const std::vector<std::string> otra = {
      "convocar", "--como",      "beto",        "--inicia",        "+1d", "--quorum", "2",
      "--punto",  "1:Otra cosa", "--propuesta", "1:Otra propuesta"};
  const auto antes = foto(carpeta.ruta());
  const auto negada = correr(dir, otra);
  EXPECT_EQ(negada.codigo, kRechazo);
  EXPECT_EQ(negada.errores,
            "ormelan convocar: el acta de la asamblea en curso " + corto +
                " todavía no está en el libro: le falta 1 firma (lleva 1, el umbral pide 2) y "
                "asentarla en el libro. Se firma con «ormelan acta firmar --como <alias>» y se "
                "asienta con «ormelan acta asentar --como <alias>»; para convocar igual, "
                "«--reemplazar» (el acta queda guardada)\n");
  EXPECT_EQ(foto(carpeta.ruta()), antes);

  const auto acta = prueba::leer_bytes(dir / "actas" / nombre);
  const auto reemplazo = correr(dir, con(otra, {"--reemplazar"}));
  ASSERT_EQ(reemplazo.codigo, kBien) << reemplazo;
  EXPECT_TRUE(reemplazo.salida.starts_with(
      "aparto el acta de la asamblea " + corto +
      ", que todavía no está en el libro (le falta 1 firma (lleva 1, el umbral pide 2) y "
      "asentarla en el libro): queda en " +
      (dir / "actas" / nombre).string() + "; se firma con «ormelan acta firmar --asamblea " +
      corto + " --como <alias>» y se asienta con «ormelan acta asentar --asamblea " + corto +
      " --como <alias>»\nconvocada la "))
      << reemplazo.salida;
  const auto segunda = *almacen.actual();
  EXPECT_NE(segunda, primera);
  EXPECT_EQ(prueba::leer_bytes(dir / "actas" / nombre), acta);

  const auto firmada = correr(dir, {"acta", "firmar", "--asamblea", corto, "--como", "beto"});
  ASSERT_EQ(firmada.codigo, kBien) << firmada;
  EXPECT_EQ(firmada.salida, "firmada por beto el acta de la asamblea " + corto +
                                ": lleva 2 firmas (el umbral pide 2); ya se asienta con «ormelan "
                                "acta asentar --asamblea " +
                                corto + " --como <alias>»\n");
  const auto asentada = correr(dir, {"acta", "asentar", "--asamblea", corto, "--como", "ceci"});
  ASSERT_EQ(asentada.codigo, kBien) << asentada;
  const auto libro = almacen.libro();
  ASSERT_TRUE(libro);
  EXPECT_TRUE(ormelan_libro::asentada(*libro, *almacen.acta(primera)));
  EXPECT_EQ(*almacen.actual(), segunda) << "the assembly in course stays the new one";
  const auto modelo = ormelan_app::modelo::cargar_de(dir, ormelan_app::modelo::Vista::Libro, {});
  EXPECT_TRUE(modelo.libro_verde()) << modelo.libro_rojo();
  EXPECT_EQ(modelo.actas().size(), 1u);
}

// Minutes that are in the book let the next call through without asking, and nothing is said
// to be set aside.
TEST(Convocar, MinutesInTheBookLetTheNextCallThrough) {
  Carpeta carpeta;
  const fs::path dir = carpeta.ruta() / "ayllu";
  cerrada(dir, {"ana", "beto"});
  ASSERT_TRUE(ormelan_app::modelo::asentar(ormelan_store::Almacen(dir), "ana"));
  const auto primera = *ormelan_store::Almacen(dir).actual();
  const auto c = correr(dir, {"convocar", "--como", "beto", "--inicia", "+1d", "--quorum", "2",
                              "--punto", "1:Otra cosa", "--informa", "1"});
  ASSERT_EQ(c.codigo, kBien) << c;
  EXPECT_TRUE(c.salida.starts_with("convocada la asamblea ")) << c.salida;
  EXPECT_NE(*ormelan_store::Almacen(dir).actual(), primera);
}

TEST(Convocar, RefusalsNameWhatIsWrongAndWriteNothing) {
  const auto llamada = [](std::vector<std::string> mas) {
    return con({"convocar", "--como", "ana", "--inicia", "+10d", "--quorum", "2"}, mas);
  };
  const std::vector<std::string> punto = {"--punto", "1:Faena", "--propuesta", "1:Limpiar"};
  const auto semilla_cambiada = [](const fs::path& d) {
    constituida(d);
    fs::copy_file(d / "claves" / "beto.seed", d / "claves" / "ana.seed",
                  fs::copy_options::overwrite_existing);
  };
  const std::vector<Rechazado> casos = {
      {"no community",
       {},
       llamada(punto),
       kRechazo,
       "ormelan convocar: todavía no hay ayllu en {dir}: se constituye con «ormelan constituir "
       "--umbral M <alias...>»"},
      {"a broken seal on the constitution",
       [](const fs::path& d) {
         constituida(d);
         sello_roto(d);
       },
       llamada(punto), kRechazo, "ormelan convocar: " + std::string(kSelloRoto)},
      {"unknown member", constituida,
       con({"convocar", "--como", "dani", "--inicia", "+1d", "--quorum", "1"}, punto), kRechazo,
       "ormelan convocar: no conozco a «dani» (no hay claves/dani.seed)"},
      {"a seed that is another member's", semilla_cambiada, llamada(punto), kRechazo,
       "ormelan convocar: La semilla de «ana» (claves/ana.seed) no da la llave que el padrón "
       "tiene para «ana»: con ella nadie actúa aquí como «ana». Pon en ese archivo la semilla de "
       "«ana», de una copia."},
      // A member's seed under a name of its own serves the window, not the commands.
      {"a member's seed under a name the roll lacks",
       [](const fs::path& d) {
         constituida(d);
         fs::copy_file(d / "claves" / "ana.seed", d / "claves" / "dani.seed");
       },
       con({"convocar", "--como", "dani", "--inicia", "+1d", "--quorum", "1"}, punto), kRechazo,
       "ormelan convocar: La semilla de «dani» (claves/dani.seed) no es de nadie del padrón: el "
       "padrón del ayllu no nombra a «dani», y con ella nadie actúa aquí. Si es la de un miembro, "
       "guárdala con el alias que el padrón le da."},
      {"a name of the roll the constitution does not count",
       [](const fs::path& d) {
         constituida(d);
         // A constitution of beto and ceci alone, sealed by both.
         const ormelan_store::Almacen almacen(d);
         auto constitucion = almacen.constitucion()->constitucion;
         constitucion.miembros.erase(constitucion.miembros.begin());
         constitucion.umbral = constitucion.umbral_enmienda = 2;
         const std::vector<kelmo_core::Keypair> pares = {*almacen.keypair("beto"),
                                                         *almacen.keypair("ceci")};
         ASSERT_TRUE(almacen.guardar_constitucion(
             *kelmo_ayllu::ActaConstitucional::sellar(constitucion, pares)));
       },
       // The roll then holds a key of no member: the roll is refused, naming it, before any
       // member is looked up in it.
       llamada(punto), kRechazo,
       "ormelan convocar: en {dir}: El padrón del ayllu (padron.pad) está dañado: guarda una "
       "llave que no es la de ningún miembro de la constitución. Recupera ese archivo de una "
       "copia."},
      {"quorum 0", constituida,
       con({"convocar", "--como", "ana", "--inicia", "+1d", "--quorum", "0"}, punto), kRechazo,
       "ormelan convocar: quórum 0: el ayllu tiene 3 miembros, el quórum va de 1 a 3"},
      {"quorum above the members", constituida,
       con({"convocar", "--como", "ana", "--inicia", "+1d", "--quorum", "4"}, punto), kRechazo,
       "ormelan convocar: quórum 4: el ayllu tiene 3 miembros, el quórum va de 1 a 3"},
      // Nothing adds a proposal to a sealed call: a voted item without one could never be
      // voted.
      {"a voted item without a proposal", constituida, llamada({"--punto", "1:Faena"}), kRechazo,
       "ormelan convocar: el punto «1» se vota, pero no tiene «--propuesta 1:…» que votar; si "
       "solo informa, «--informa 1»"},
      {"a folder in the place of the assemblies' folder",
       [](const fs::path& d) {
         constituida(d);
         fs::remove(d / "asambleas");
         prueba::escribir(d / "asambleas", "x");
       },
       llamada(punto), kRechazo,
       "ormelan convocar: {dir}/asambleas no es una carpeta: la convocatoria se escribe ahí"},
      {"a folder in the place of the pointer",
       [](const fs::path& d) {
         constituida(d);
         fs::create_directory(d / "actual");
       },
       llamada(punto), kRechazo,
       "ormelan convocar: El archivo que nombra la asamblea en curso (actual) no se puede leer: "
       "en su lugar hay una carpeta. Recupera ese archivo de una copia, o escribe en él el nombre "
       "del archivo de la asamblea en curso, que está en la carpeta asambleas."},
      {"minutes closed and not signed", [](const fs::path& d) { cerrada(d, {}); }, llamada(punto),
       kRechazo,
       "ormelan convocar: el acta de la asamblea en curso {id} todavía no está en el libro: le "
       "faltan 2 firmas (lleva 0, el umbral pide 2) y asentarla en el libro. Se firma con "
       "«ormelan acta firmar --como <alias>» y se asienta con «ormelan acta asentar --como "
       "<alias>»; para convocar igual, «--reemplazar» (el acta queda guardada)"},
      {"minutes signed, and no book to enter them",
       [](const fs::path& d) {
         cerrada(d, {"ana", "beto"}, false);
       },
       llamada(punto), kRechazo,
       "ormelan convocar: el acta de la asamblea en curso {id} todavía no está en el libro: "
       "tiene sus firmas y le falta abrir el libro («ormelan libro abrir») y asentarla en él. "
       "Se firma con «ormelan acta firmar --como <alias>» y se asienta con «ormelan acta "
       "asentar --como <alias>»; para convocar igual, «--reemplazar» (el acta queda guardada)"},
      // Keys name the envelope files of secret votes, places and titles are shown as lines:
      // each is checked where it is given.
      {"a key with a separator", constituida,
       llamada({"--punto", "a/b:Faena", "--propuesta", "a/b:x", "--secreto", "a/b"}), kRechazo,
       "ormelan convocar: «--punto»: la clave «a/b» no sirve de nombre de archivo (sin «/» ni "
       "«\\», ni «.» o «..»)"},
      {"the key .", constituida, llamada({"--punto", ".:Faena"}), kRechazo,
       "ormelan convocar: «--punto»: la clave «.» no sirve de nombre de archivo (sin «/» ni "
       "«\\», ni «.» o «..»)"},
      {"the key ..", constituida, llamada({"--punto", "..:Faena"}), kRechazo,
       "ormelan convocar: «--punto»: la clave «..» no sirve de nombre de archivo (sin «/» ni "
       "«\\», ni «.» o «..»)"},
      {"a secret key with a separator", constituida, llamada(con(punto, {"--secreto", "a/b"})),
       kRechazo,
       "ormelan convocar: «--secreto»: la clave «a/b» no sirve de nombre de archivo (sin «/» "
       "ni «\\», ni «.» o «..»)"},
      {"a key with an escape", constituida, llamada({"--punto", "1\x1b[2J:Faena"}), kRechazo,
       "ormelan convocar: «--punto»: la clave «1\\u{1b}[2J» lleva caracteres de control o de "
       "formato"},
      {"a key turned right to left", constituida, llamada({"--punto", "\u202e1:Faena"}), kRechazo,
       "ormelan convocar: «--punto»: la clave «\\u{202e}1» lleva caracteres de control o de "
       "formato"},
      {"a long key", constituida, llamada({"--punto", std::string(17, 'k') + ":Faena"}), kRechazo,
       "ormelan convocar: «--punto»: la clave «" + std::string(17, 'k') +
           "» es demasiado larga: una clave va hasta 16 bytes"},
      {"a place with an escape", constituida, llamada(con(punto, {"--lugar", "Casa\x1b]0;x\x07"})),
       kRechazo,
       "ormelan convocar: el lugar «Casa\\u{1b}]0;x\\u{7}» lleva caracteres de control o de "
       "formato (va en una línea)"},
      {"a place of two lines", constituida, llamada(con(punto, {"--lugar", "Casa\ncomunal"})),
       kRechazo,
       "ormelan convocar: el lugar «Casa\\u{a}comunal» lleva caracteres de control o de formato "
       "(va en una línea)"},
      {"a place of 10 kB", constituida, llamada(con(punto, {"--lugar", std::string(10000, 'l')})),
       kRechazo,
       "ormelan convocar: el lugar «" + std::string(40, 'l') +
           "…» es demasiado largo: va hasta 200 bytes"},
      {"a title turned right to left", constituida,
       llamada({"--punto", "1:Faena\u202e", "--propuesta", "1:x"}), kRechazo,
       "ormelan convocar: el título del punto «1» «Faena\\u{202e}» lleva caracteres de control "
       "o de formato (va en una línea)"},
      {"a convener's alias with an escape", constituida,
       con({"convocar", "--como", "ana\x1b[2J", "--inicia", "+1d", "--quorum", "1"}, punto),
       kRechazo,
       "ormelan convocar: el alias «ana\\u{1b}[2J» lleva caracteres de control o de formato"},
      {"a convener's alias of 10 kB", constituida,
       con({"convocar", "--como", std::string(10000, 'a'), "--inicia", "+1d", "--quorum", "1"},
           punto),
       kRechazo,
       "ormelan convocar: el alias «" + std::string(40, 'a') +
           "…» es demasiado largo: un alias va hasta 40 bytes"},
      {"start in the past", constituida,
       con({"convocar", "--como", "ana", "--inicia", "2020-01-01 10:00", "--quorum", "1"}, punto),
       kRechazo,
       "ormelan convocar: la asamblea empezaría el 2020-01-01 10:00 UTC, antes de convocarse"},
      {"an item twice", constituida, llamada({"--punto", "1:a", "--punto", "1:b"}), kRechazo,
       "ormelan convocar: el punto «1» está dos veces en el orden del día"},
      {"proposal of no item", constituida, llamada(con(punto, {"--propuesta", "2:x"})), kRechazo,
       "ormelan convocar: «--propuesta 2»: no hay «--punto» con la clave «2»"},
      {"two proposals", constituida, llamada(con(punto, {"--propuesta", "1:y"})), kRechazo,
       "ormelan convocar: el punto «1» tiene dos propuestas"},
      {"secret without a proposal", constituida, llamada({"--punto", "1:Faena", "--secreto", "1"}),
       kRechazo,
       "ormelan convocar: el punto «1» se vota en secreto, pero no tiene «--propuesta 1:…» que "
       "votar"},
      {"informing with a proposal", constituida, llamada(con(punto, {"--informa", "1"})), kRechazo,
       "ormelan convocar: el punto «1» solo informa: no lleva «--propuesta» ni «--secreto»"},
      {"secret of no item", constituida, llamada(con(punto, {"--secreto", "9"})), kRechazo,
       "ormelan convocar: «--secreto 9»: no hay «--punto» con la clave «9»"},
      {"no item", constituida, llamada({}), kUso,
       "ormelan convocar: falta al menos un «--punto \"1:título\"»"},
      {"item without key", constituida, llamada({"--punto", "Faena"}), kUso,
       "ormelan convocar: «--punto» espera «clave:título», como «1:título», no «Faena»"},
      {"no convener",
       constituida,
       {"convocar", "--inicia", "+1d", "--quorum", "1", "--punto", "1:a"},
       kUso,
       "ormelan convocar: falta «--como»"},
      {"start not understood", constituida,
       con({"convocar", "--como", "ana", "--inicia", "mañana", "--quorum", "1"}, punto), kUso,
       "ormelan convocar: «--inicia» espera «+10d», «+3h», «+30m» o «AAAA-MM-DD HH:MM» (UTC), no "
       "«mañana»"},
      {"no such day", constituida,
       con({"convocar", "--como", "ana", "--inicia", "2026-04-31 10:00", "--quorum", "1"}, punto),
       kUso,
       "ormelan convocar: «--inicia» espera «+10d», «+3h», «+30m» o «AAAA-MM-DD HH:MM» (UTC), no "
       "«2026-04-31 10:00»"},
      {"a stray argument", constituida, llamada(con(punto, {"ahora"})), kUso,
       "ormelan convocar: «ahora» sobra"},
  };
  rechazan(casos);
}

TEST(LibroAbrir, OpensTheBookThatTheWindowVerifiesGreen) {
  Carpeta carpeta;
  const fs::path dir = carpeta.ruta() / "ayllu";
  convocada(dir);
  const auto c = correr(dir, prueba::kLibroAbrir);
  ASSERT_EQ(c.codigo, kBien) << c;
  const ormelan_store::Almacen almacen(dir);
  const auto libro = almacen.libro();
  ASSERT_TRUE(libro) << libro.error();
  EXPECT_EQ(libro->libro, "asamblea");
  EXPECT_NE(c.salida.find(base::hex::encode(libro->par.public_key())), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "libro.estado").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const auto modelo = ormelan_app::modelo::cargar_de(dir, ormelan_app::modelo::Vista::Libro, {});
  EXPECT_TRUE(modelo.hay_libro());
  EXPECT_TRUE(modelo.libro_verde()) << modelo.libro_rojo();
}

TEST(LibroAbrir, RefusalsNameWhatIsWrongAndWriteNothing) {
  const auto abierta = [](const fs::path& d) {
    prueba::preparar(d, {prueba::kConstituir, prueba::kLibroAbrir});
  };
  const std::vector<Rechazado> casos = {
      {"no community",
       {},
       prueba::kLibroAbrir,
       kRechazo,
       "ormelan libro abrir: todavía no hay ayllu en {dir}: se constituye con «ormelan "
       "constituir --umbral M <alias...>»"},
      {"a broken seal on the constitution",
       [](const fs::path& d) {
         constituida(d);
         sello_roto(d);
       },
       prueba::kLibroAbrir, kRechazo, "ormelan libro abrir: " + std::string(kSelloRoto)},
      {"a signer's alias with an escape",
       constituida,
       {"libro", "abrir", "--operador", "ana", "--firman", "ana,\x1b[2J"},
       kRechazo,
       "ormelan libro abrir: el alias «\\u{1b}[2J» lleva caracteres de control o de formato"},
      {"an operator's alias of 10 kB",
       constituida,
       {"libro", "abrir", "--operador", std::string(10000, 'a'), "--firman", "ana,beto"},
       kRechazo,
       "ormelan libro abrir: el alias «" + std::string(40, 'a') +
           "…» es demasiado largo: un alias va hasta 40 bytes"},
      {"a book", abierta, prueba::kLibroAbrir, kRechazo,
       "ormelan libro abrir: {dir} ya tiene su libro abierto (libro.estado): se abre una sola vez"},
      {"below the threshold",
       constituida,
       {"libro", "abrir", "--operador", "ana", "--firman", "ana"},
       kRechazo,
       "ormelan libro abrir: firman 1; el umbral del ayllu es 2: el libro no se abre"},
      {"a signer twice",
       constituida,
       {"libro", "abrir", "--operador", "ana", "--firman", "ana,ana"},
       kRechazo,
       "ormelan libro abrir: «ana» está dos veces en «--firman»"},
      {"unknown signer",
       constituida,
       {"libro", "abrir", "--operador", "ana", "--firman", "ana,dani"},
       kRechazo,
       "ormelan libro abrir: no conozco a «dani» (no hay claves/dani.seed)"},
      {"unknown operator",
       constituida,
       {"libro", "abrir", "--operador", "dani", "--firman", "ana,beto"},
       kRechazo,
       "ormelan libro abrir: no conozco a «dani» (no hay claves/dani.seed)"},
      {"no signers",
       constituida,
       {"libro", "abrir", "--operador", "ana"},
       kUso,
       "ormelan libro abrir: falta «--firman»"},
      {"an empty signer",
       constituida,
       {"libro", "abrir", "--operador", "ana", "--firman", "ana,"},
       kUso,
       "ormelan libro abrir: «--firman» espera alias separados por comas, como «ana,beto»"},
      {"no subcommand", constituida, {"libro"}, kUso, "ormelan libro: falta «abrir»"},
      {"a subcommand it does not have",
       constituida,
       {"libro", "cerrar"},
       kUso,
       "ormelan libro: «cerrar» no es una orden de «libro»; la suya es «abrir»"},
  };
  rechazan(casos);
}

TEST(Acta, SignedAndEnteredByTheCommandsAsByTheWindow) {
  Carpeta carpeta;
  const fs::path dir = carpeta.ruta() / "ayllu";
  cerrada(dir, {});
  const ormelan_store::Almacen almacen(dir);
  const std::string corto = ormelan_store::hex(*almacen.actual()).substr(0, 12);
  const auto ana = correr(dir, {"acta", "firmar", "--como", "ana"});
  ASSERT_EQ(ana.codigo, kBien) << ana;
  EXPECT_EQ(ana.salida, "firmada por ana el acta de la asamblea " + corto +
                            ": lleva 1 firma (el umbral pide 2)\n");
  ASSERT_EQ(correr(dir, {"acta", "firmar", "--como", "beto"}).codigo, kBien);
  const auto asentada = correr(dir, {"acta", "asentar", "--como", "ana"});
  ASSERT_EQ(asentada.codigo, kBien) << asentada;
  EXPECT_EQ(asentada.salida, "asentada por ana en el libro el acta de la asamblea " + corto +
                                 "; su constancia se comprueba con «ormelan verificar»\n");
  const auto modelo = ormelan_app::modelo::cargar_de(dir, ormelan_app::modelo::Vista::Acta, {});
  EXPECT_EQ(modelo.acta()->firmantes, 2u);
  EXPECT_TRUE(modelo.acta_asentada());
  EXPECT_TRUE(modelo.libro_verde()) << modelo.libro_rojo();
}

// The sample community's minutes entered at entry 4, and then one byte of that entry's
// signature changed in `libro.estado`: the minutes lie in the entry where the chain breaks.
void en_la_rotura(const fs::path& d) {
  cerrada(d, {"ana", "beto"});
  ASSERT_TRUE(ormelan_app::modelo::asentar(ormelan_store::Almacen(d), "ana"));
  const auto libro = ormelan_store::Almacen(d).libro();
  ASSERT_TRUE(libro);
  ASSERT_TRUE(prueba::cambiar_un_byte(d / "libro.estado", libro->log.entradas.back().firma));
}
// The same with other minutes entered at 4 and the assembly in course's at 5.
void tras_la_rotura(const fs::path& d) {
  cerrada(d, {"ana", "beto"});
  const ormelan_store::Almacen almacen(d);
  ASSERT_TRUE(ormelan_app::modelo::asentar(almacen, "ana"));
  const auto llamada = correr(d, prueba::kConvocar, "", prueba::kAhora + 60);
  ASSERT_EQ(llamada.codigo, kBien) << llamada;
  for (const char* alias : {"ana", "beto"})
    ASSERT_TRUE(ormelan_app::modelo::asistir(almacen, alias));
  ASSERT_TRUE(ormelan_app::modelo::cerrar(almacen, 0));
  for (const char* alias : {"ana", "beto"})
    ASSERT_TRUE(ormelan_app::modelo::firmar(almacen, alias));
  ASSERT_TRUE(ormelan_app::modelo::asentar(almacen, "ana"));
  const auto libro = almacen.libro();
  ASSERT_TRUE(libro);
  ASSERT_EQ(libro->log.entradas.size(), 6u);
  ASSERT_TRUE(prueba::cambiar_un_byte(d / "libro.estado", libro->log.entradas[4].firma));
}

TEST(Acta, RefusalsNameWhatIsWrongAndWriteNothing) {
  // ceci's seed file holding other bytes: beto's seed, or bytes that are nobody's.
  const auto con_semilla = [](std::function<base::Bytes(const fs::path&)> bytes) {
    return [bytes](const fs::path& d) {
      cerrada(d, {"ana"});
      const base::Bytes otra = bytes(d);
      prueba::escribir(d / "claves" / "ceci.seed", otra);
    };
  };
  const std::string ajena =
      "ormelan acta firmar: La semilla de «ceci» (claves/ceci.seed) no da la llave que el "
      "padrón tiene para «ceci»: con ella nadie actúa aquí como «ceci». Pon en ese archivo la "
      "semilla de «ceci», de una copia.";
  const auto firmada = [](const fs::path& d) { cerrada(d, {"ana", "beto"}); };
  const auto con_padron_alterado = [](const fs::path& d) {
    cerrada(d, {"ana", "beto"});
    const ormelan_store::Almacen almacen(d);
    auto padron = *almacen.padron();
    padron[1].public_key[0] ^= 1;
    ASSERT_TRUE(almacen.guardar_padron(padron));
  };
  const std::string padron_alterado =
      "en {dir}: El padrón del ayllu (padron.pad) está dañado: guarda una llave que no es la de "
      "ningún miembro de la constitución. Recupera ese archivo de una copia.";
  const std::vector<std::string> firmar = {"acta", "firmar", "--como", "ceci"};
  const std::vector<std::string> asentar = {"acta", "asentar", "--como", "ana"};
  const std::vector<Rechazado> casos = {
      // A signature by a key that is no member's counts for no one.
      {"a seed swapped for another member's", con_semilla([](const fs::path& d) {
         return prueba::leer_bytes(d / "claves" / "beto.seed");
       }),
       firmar, kRechazo, ajena},
      {"a seed of other bytes", con_semilla([](const fs::path&) { return base::Bytes(32, 0x66); }),
       firmar, kRechazo, ajena},
      // Nobody is counted by a roll that holds a key of no member: it is named first.
      {"one byte of a member's key changed in the roll, to sign",
       con_padron_alterado,
       {"acta", "firmar", "--como", "ana"},
       kRechazo,
       "ormelan acta firmar: " + padron_alterado},
      {"one byte of a member's key changed in the roll, to enter", con_padron_alterado, asentar,
       kRechazo, "ormelan acta asentar: " + padron_alterado},
      {"minutes signed twice by one member",
       [](const fs::path& d) { cerrada(d, {"ana"}); },
       {"acta", "firmar", "--como", "ana"},
       kRechazo,
       "ormelan acta firmar: «ana» ya firmó el acta de la asamblea {id}: lleva 1 firma (el "
       "umbral pide 2)"},
      {"no minutes yet, its quorum reached",
       [](const fs::path& d) {
         convocada(d);
         for (const char* alias : {"ana", "beto"})
           ASSERT_TRUE(ormelan_app::modelo::asistir(ormelan_store::Almacen(d), alias));
       },
       firmar, kRechazo,
       "ormelan acta firmar: la asamblea {id} todavía no tiene acta: se cierra en la ventana, en "
       "La asamblea"},
      {"damaged minutes",
       [](const fs::path& d) {
         cerrada(d, {});
         const auto id = *ormelan_store::Almacen(d).actual();
         prueba::escribir(d / "actas" / ormelan_store::hex(id), "\x01garbage");
       },
       firmar, kRechazo,
       "ormelan acta firmar: en {dir}: El acta de esta asamblea (actas/{hex}) está dañada: "
       "termina antes de tiempo. Recupera ese archivo de una copia; hasta entonces el acta no se "
       "firma ni se asienta. Sin copia, sácalo de la carpeta actas y cierra la asamblea otra vez: "
       "el acta sale de nuevo del escrutinio, sin firmas."},
      {"a broken seal on the constitution",
       [](const fs::path& d) {
         cerrada(d, {"ana"});
         sello_roto(d);
       },
       firmar, kRechazo, "ormelan acta firmar: " + std::string(kSelloRoto)},
      {"no such assembly", firmada, con(firmar, {"--asamblea", "ffffffffffff"}), kRechazo,
       "ormelan acta firmar: no hay ninguna asamblea «ffffffffffff» en {dir}"},
      {"a number that is none", firmada, con(firmar, {"--asamblea", "zz"}), kUso,
       "ormelan acta firmar: «--asamblea» espera el número de una asamblea, las cifras que "
       "muestra «ormelan convocar», no «zz»"},
      {"an alias with an escape",
       firmada,
       {"acta", "firmar", "--como", "ana\x1b[2J"},
       kRechazo,
       "ormelan acta firmar: el alias «ana\\u{1b}[2J» lleva caracteres de control o de formato"},
      {"no member", firmada, {"acta", "firmar"}, kUso, "ormelan acta firmar: falta «--como»"},
      {"below the threshold", [](const fs::path& d) { cerrada(d, {"ana"}); }, asentar, kRechazo,
       "ormelan acta asentar: el acta de la asamblea {id} lleva 1 firma (el umbral pide 2): "
       "antes se firma con «ormelan acta firmar --asamblea {id} --como <alias>»"},
      {"no book",
       [](const fs::path& d) {
         cerrada(d, {"ana", "beto"}, false);
       },
       asentar, kRechazo,
       "ormelan acta asentar: {dir} no tiene libro abierto: se abre con «ormelan libro abrir "
       "--operador <alias> --firman <a,b>»"},
      {"already in the book",
       [](const fs::path& d) {
         cerrada(d, {"ana", "beto"});
         ASSERT_TRUE(ormelan_app::modelo::asentar(ormelan_store::Almacen(d), "ana"));
       },
       asentar, kRechazo, "ormelan acta asentar: el acta de la asamblea {id} ya está en el libro"},
      {"a red book",
       [](const fs::path& d) {
         cerrada(d, {"ana", "beto"});
         // One byte of the last entry's signature changed in the file.
         const auto libro = ormelan_store::Almacen(d).libro();
         ASSERT_TRUE(libro);
         ASSERT_TRUE(prueba::cambiar_un_byte(d / "libro.estado", libro->log.entradas.back().firma));
       },
       asentar, kRechazo,
       "ormelan acta asentar: el libro {dir}/libro.estado no verifica: su cadena se rompe en la "
       "entrada nº 3, que no lleva una firma válida de la llave del libro: se cambió después de "
       "asentarse, o su firma se dañó; no se asienta nada en él: recupera ese archivo de una "
       "copia"},
      // Minutes in the book stay as they were entered, and nothing points to entering them.
      {"already in the book, to sign",
       [](const fs::path& d) {
         cerrada(d, {"ana", "beto"});
         ASSERT_TRUE(ormelan_app::modelo::asentar(ormelan_store::Almacen(d), "ana"));
       },
       firmar, kRechazo,
       "ormelan acta firmar: el acta de la asamblea {id} ya está en el libro, con 2 firmas: ya no "
       "se firma; su constancia se comprueba con «ormelan verificar»"},
      {"a broken seal, to enter",
       [](const fs::path& d) {
         cerrada(d, {"ana", "beto"});
         sello_roto(d);
       },
       asentar, kRechazo, "ormelan acta asentar: " + std::string(kSelloRoto)},
      // Minutes in the very entry where the book's chain breaks are told as the window tells
      // them, with no way on to a certificate that does not exist.
      {"in the entry that breaks the book, to enter", en_la_rotura, asentar, kRechazo,
       "ormelan acta asentar: el acta de la asamblea {id} está en la entrada nº 4 del libro, la "
       "que rompe su cadena: el libro no verifica desde ella"},
      {"in the entry that breaks the book, to sign", en_la_rotura, firmar, kRechazo,
       "ormelan acta firmar: el acta de la asamblea {id} está en la entrada nº 4 del libro, la "
       "que rompe su cadena: el libro no verifica desde ella"},
      {"past the entry that breaks the book, to sign", tras_la_rotura, firmar, kRechazo,
       "ormelan acta firmar: el acta de la asamblea {id} está en la entrada nº 5 del libro, que "
       "no verifica desde la entrada nº 4"},
      {"no subcommand", firmada, {"acta"}, kUso, "ormelan acta: falta «firmar» o «asentar»"},
      // A word that is no subcommand is not a missing one: the subcommands are named.
      {"a subcommand it does not have",
       firmada,
       {"acta", "cerrar"},
       kUso,
       "ormelan acta: «cerrar» no es una orden de «acta»; las suyas son «firmar» y «asentar»"},
  };
  rechazan(casos);
}

// What the window's "firmar el acta" answers and what `ormelan acta firmar` prints are one text:
// a seed that acts for nobody, and a second signature by the same member. Neither writes.
TEST(Acta, TheWindowAndTheCommandRefuseASeedOfNobodyASecondSignatureAndMinutesInTheBookAlike) {
  struct Caso {
    std::string_view nombre;
    Preparar preparar;
    std::string alias;
  };
  const std::vector<Caso> casos = {
      {"a seed of other bytes",
       [](const fs::path& d) {
         cerrada(d, {"ana"});
         prueba::escribir(d / "claves" / "ceci.seed", base::Bytes(32, 0x66));
       },
       "ceci"},
      {"a seed copied from another member",
       [](const fs::path& d) {
         cerrada(d, {"ana"});
         fs::copy_file(d / "claves" / "beto.seed", d / "claves" / "ceci.seed",
                       fs::copy_options::overwrite_existing);
       },
       "ceci"},
      {"a second signature", [](const fs::path& d) { cerrada(d, {"ana"}); }, "ana"},
      {"minutes the book holds",
       [](const fs::path& d) {
         cerrada(d, {"ana", "beto"});
         ASSERT_TRUE(ormelan_app::modelo::asentar(ormelan_store::Almacen(d), "ana"));
       },
       "ceci"},
      {"minutes in the entry that breaks the book", en_la_rotura, "ceci"},
      {"minutes past the entry that breaks the book", tras_la_rotura, "ceci"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    Carpeta carpeta;
    const fs::path dir = carpeta.ruta() / "ayllu";
    caso.preparar(dir);
    const auto antes = foto(carpeta.ruta());
    const ormelan_store::Almacen almacen(dir);
    const auto modelo =
        ormelan_app::modelo::cargar_de(dir, ormelan_app::modelo::Vista::Acta, caso.alias);
    const auto ventana = ormelan_app::modelo::firmar(almacen, caso.alias, std::nullopt,
                                                     ormelan_app::modelo::visto_en(modelo));
    ASSERT_FALSE(ventana);
    const auto c = correr(dir, {"acta", "firmar", "--como", caso.alias});
    EXPECT_EQ(c.codigo, kRechazo) << c;
    EXPECT_EQ(c.errores, "ormelan acta firmar: " + ventana.error().display() + "\n");
    EXPECT_EQ(foto(carpeta.ruta()), antes);
  }
}

const std::vector<std::string> kAsentar = {"acta", "asentar", "--como", "ana"};

// The minutes of the assembly in course, closed with ana and beto present and signed by both.
void cerrada_y_firmada(const fs::path& dir) {
  const ormelan_store::Almacen almacen(dir);
  for (const char* alias : {"ana", "beto"})
    ASSERT_TRUE(ormelan_app::modelo::asistir(almacen, alias));
  ASSERT_TRUE(ormelan_app::modelo::cerrar(almacen, 0));
  for (const char* alias : {"ana", "beto"})
    ASSERT_TRUE(ormelan_app::modelo::firmar(almacen, alias));
}

// The sample community's minutes entered by the command at `t`, which anchors the book's last
// head at `t`, and the next assembly, called a minute later, closed and signed, to enter.
void otra_lista(const fs::path& dir, uint64_t t) {
  const auto asentada = correr(dir, kAsentar, "", t);
  ASSERT_EQ(asentada.codigo, kBien) << asentada;
  const auto llamada = correr(dir, prueba::kConvocar, "", t + 60);
  ASSERT_EQ(llamada.codigo, kBien) << llamada;
  cerrada_y_firmada(dir);
}

// The next minutes entered as the window enters them, with what its screen showed, or by the
// command, by a clock that reads `ahora`: empty when they entered, else the refusal's line.
std::string entra(const fs::path& dir, bool ventana, uint64_t ahora) {
  if (ventana) {
    using namespace ormelan_app::modelo;
    const Modelo modelo = cargar_de(dir, Vista::Acta, std::string("ana"));
    const Hecho hecho = asentar(ormelan_store::Almacen(dir), "ana", std::nullopt, visto_en(modelo),
                                [ahora] { return ahora; });
    return hecho ? "" : hecho.error().display();
  }
  const auto c = correr(dir, kAsentar, "", ahora);
  if (c.codigo == kBien) return "";
  EXPECT_EQ(c.codigo, kRechazo) << c;
  const std::string prefijo = "ormelan acta asentar: ";
  EXPECT_TRUE(c.errores.starts_with(prefijo)) << c;
  return c.errores.substr(std::min(prefijo.size(), c.errores.size()),
                          c.errores.size() - std::min(prefijo.size() + 1, c.errores.size()));
}

// What an entry is refused with when the book's last head, anchored at `cabeza`, is dated after
// this computer's clock, which reads `hora`: both times, and both ways it can be, the minutes
// of the assembly `asamblea` (its 12 hex digits) named for the later entry.
std::string cabeza_adelantada(std::string_view hora, std::string_view cabeza,
                              std::string_view asamblea) {
  return fmt::format(
      "la última cabeza del libro está fechada el {0}, después del reloj de este equipo, que "
      "marca {1}: un acta fechada antes de esa cabeza rompería el libro; no se hizo nada. Puede "
      "ser que este reloj esté atrasado: si es así, ponlo en hora y el libro toma actas de nuevo. "
      "O que un acta se asentó antes con un reloj adelantado: entonces el libro vuelve a tomar "
      "actas desde el {0}; hasta entonces las actas esperan: se apartan al convocar la siguiente "
      "asamblea, con «ormelan convocar --reemplazar …», y desde esa fecha se asientan con "
      "«ormelan acta asentar --asamblea {2} --como <alias>».",
      cabeza, hora, asamblea);
}

// The first 12 hex digits of the assembly in course.
std::string en_curso_corto(const fs::path& dir) {
  return ormelan_store::hex(*ormelan_store::Almacen(dir).actual()).substr(0, 12);
}

// A clock that steps back between two entries (a computer with two systems, a clock set by
// hand): the book's last head was anchored at T, 2026-07-14 20:01:00 UTC. The next minutes,
// entered from the window with what its screen showed or by the command, with this computer's
// clock 51 minutes or one second behind, are refused in one line that names both times and
// what to do; nothing is written and the book stays green; with the clock set right they
// enter. At T, and an hour later, they enter at once, and the book stays green.
TEST(Acta, AnEntryDatedBeforeTheBooksLastHeadIsRefusedWithBothTimes) {
  constexpr uint64_t kT = 1'784'059'260;
  struct Caso {
    const char* nombre;
    int64_t desfase;
    const char* hora;  // the clock's time as the refusal names it; null: it enters
  };
  const Caso casos[] = {
      {"51 minutes behind", -51 * 60, "2026-07-14 19:10:00 UTC"},
      {"one second behind", -1, "2026-07-14 20:00:59 UTC"},
      {"at the head's time", 0, nullptr},
      {"an hour ahead", 3600, nullptr},
  };
  for (const Caso& caso : casos)
    for (const bool ventana : {true, false}) {
      SCOPED_TRACE(std::string(caso.nombre) + (ventana ? ", the window" : ", the command"));
      Carpeta carpeta;
      const fs::path dir = carpeta.ruta() / "ayllu";
      cerrada(dir, {"ana", "beto"});
      otra_lista(dir, kT);
      const auto antes = foto(carpeta.ruta());
      const std::string rechazo = entra(dir, ventana, kT + caso.desfase);
      using ormelan_app::modelo::cargar_de;
      using ormelan_app::modelo::Vista;
      const auto modelo = cargar_de(dir, Vista::Libro, {});
      EXPECT_TRUE(modelo.libro_verde()) << modelo.libro_rojo();
      if (!caso.hora) {
        EXPECT_EQ(rechazo, "");
        EXPECT_EQ(modelo.actas().size(), 2u);
        continue;
      }
      EXPECT_EQ(rechazo,
                cabeza_adelantada(caso.hora, "2026-07-14 20:01:00 UTC", en_curso_corto(dir)));
      EXPECT_EQ(foto(carpeta.ruta()), antes);
      EXPECT_EQ(modelo.actas().size(), 1u);
      // The clock set right, the same minutes enter.
      EXPECT_EQ(entra(dir, ventana, kT + 120), "");
      const auto despues = cargar_de(dir, Vista::Libro, {});
      EXPECT_TRUE(despues.libro_verde()) << despues.libro_rojo();
      EXPECT_EQ(despues.actas().size(), 2u);
    }
}

// An entry made with this computer's clock a year ahead, through the program's clock seam,
// anchors the book's last head a year from now. With the clock right again, the next minutes,
// entered from the window or by the command, are refused in words that say the head is dated
// after this clock and both ways on, and nothing is written. `convocar` names the same two
// ways, neither of which leads back to the refusal: setting the minutes aside with
// `--reemplazar` says from which date they enter. The dates are read by the C library's own
// calendar.
TEST(Acta, AnEntryMadeAYearAheadHoldsTheBookAndIsToldBothWays) {
  const uint64_t ahora = reloj_del_sistema();
  const uint64_t adelante = ahora + 365 * 86400;
  const auto dicha = [](uint64_t t) {
    const std::time_t segundos = static_cast<std::time_t>(t);
    std::tm utc{};
    gmtime_r(&segundos, &utc);
    char texto[64];
    std::strftime(texto, sizeof texto, "%Y-%m-%d %H:%M:%S UTC", &utc);
    return std::string(texto);
  };
  Carpeta carpeta;
  const fs::path dir = carpeta.ruta() / "ayllu";
  cerrada(dir, {"ana", "beto"});
  ASSERT_EQ(correr(dir, kAsentar, "", adelante).codigo, kBien);
  const auto llamada = correr(dir, prueba::kConvocar, "", ahora);
  ASSERT_EQ(llamada.codigo, kBien) << llamada;
  cerrada_y_firmada(dir);
  const std::string id = en_curso_corto(dir);

  const auto antes = foto(carpeta.ruta());
  for (const bool ventana : {true, false}) {
    SCOPED_TRACE(ventana ? "the window" : "the command");
    EXPECT_EQ(entra(dir, ventana, ahora), cabeza_adelantada(dicha(ahora), dicha(adelante), id));
    EXPECT_EQ(foto(carpeta.ruta()), antes);
  }

  // The window's load tells the same: the book takes no act while this clock reads before its
  // last head, which El libro shows.
  const auto modelo = ormelan_app::modelo::cargar_de(dir, ormelan_app::modelo::Vista::Libro, {});
  ASSERT_TRUE(modelo.libro_verde()) << modelo.libro_rojo();
  ASSERT_TRUE(modelo.libro()->adelanto);
  EXPECT_EQ(modelo.libro()->adelanto->cabeza, adelante);
  EXPECT_TRUE(modelo.libro()->adelanto->aviso.breve.starts_with(fmt::format(
      "La última cabeza del libro está fechada el {}, después del reloj de este equipo, que marca ",
      dicha(adelante))))
      << modelo.libro()->adelanto->aviso.breve;
  // Its ways on are the refusal's, the minutes in course named by their number.
  const std::string rechazo = cabeza_adelantada(dicha(ahora), dicha(adelante), id);
  EXPECT_EQ(modelo.libro()->adelanto->aviso.texto, rechazo.substr(rechazo.find("Puede ser")));

  // The next call names both ways, and writes nothing.
  const auto otra = correr(dir, prueba::kConvocar, "", ahora);
  EXPECT_EQ(otra.codigo, kRechazo) << otra;
  EXPECT_EQ(otra.errores,
            fmt::format("ormelan convocar: el acta de la asamblea en curso {0} todavía no está "
                        "en el libro: tiene sus firmas y le falta asentarla en el libro. El libro "
                        "no toma actas mientras el reloj de este equipo marque antes del {1}, la "
                        "fecha de su última cabeza: si este reloj está atrasado, ponlo en hora, y "
                        "el acta se firma con «ormelan acta firmar --como <alias>» y se asienta "
                        "con «ormelan acta asentar --como <alias>»; si un acta se asentó antes "
                        "con un reloj adelantado, para convocar igual, «--reemplazar»: el acta "
                        "queda guardada y se asienta desde esa fecha con «ormelan acta asentar "
                        "--asamblea {0} --como <alias>»\n",
                        id, dicha(adelante)));
  EXPECT_EQ(foto(carpeta.ruta()), antes);
  // Set aside, the minutes wait, and the line says from when they enter.
  const auto apartada = correr(dir, con(prueba::kConvocar, {"--reemplazar"}), "", ahora + 60);
  ASSERT_EQ(apartada.codigo, kBien) << apartada;
  const std::string primera = apartada.salida.substr(0, apartada.salida.find('\n'));
  EXPECT_TRUE(primera.starts_with(fmt::format(
      "aparto el acta de la asamblea {}, que todavía no está en el libro (tiene sus firmas y le "
      "falta asentarla en el libro): queda en ",
      id)))
      << primera;
  EXPECT_TRUE(primera.ends_with(fmt::format(
      "; se firma con «ormelan acta firmar --asamblea {0} --como <alias>» y se asienta, desde el "
      "{1}, la fecha de la última cabeza del libro, con «ormelan acta asentar --asamblea {0} "
      "--como <alias>»",
      id, dicha(adelante))))
      << primera;
  // Entered by their number on that date, they enter.
  const auto entrada =
      correr(dir, {"acta", "asentar", "--asamblea", id, "--como", "ana"}, "", adelante);
  EXPECT_EQ(entrada.codigo, kBien) << entrada;
}

// Following the red book's advice with the copy a community has: `libro.estado` put back from
// the copy made right after `ormelan libro abrir`, and from the copy made after the first of
// two entries, with a third assembly's minutes signed. The load names what the book holds, how
// far the witness saw it, the acts it lacks and the copy that brings them back, never green; the
// command and the window's entry refuse with that notice and write nothing, so that no act
// takes a number the witness saw. The acts the older copy holds keep certificates that verify.
// The newest copy put back, the book is green again and the third minutes enter.
TEST(Acta, ABookPutBackFromAnOlderCopyNamesTheActsItLacksAndTakesNoEntry) {
  constexpr uint64_t kT = prueba::kAhora + 3600;  // 2025-12-15 13:00 UTC
  Carpeta carpeta;
  const fs::path dir = carpeta.ruta() / "ayllu";
  const fs::path estado = dir / "libro.estado";
  cerrada(dir, {"ana", "beto"});
  const base::Bytes abierto = prueba::leer_bytes(estado);
  // The assembly whose minutes each entry enters: the one in course before it.
  const auto en_curso = [&] { return ormelan_store::hex(*ormelan_store::Almacen(dir).actual()); };
  const std::string uno = en_curso().substr(0, 12);
  otra_lista(dir, kT);
  const base::Bytes primera = prueba::leer_bytes(estado);
  const std::string dos = en_curso().substr(0, 12);
  otra_lista(dir, kT + 7200);  // 2025-12-15 15:00 UTC
  const base::Bytes segunda = prueba::leer_bytes(estado);
  // The content store keeps both entered minutes, named in the order of their numbers.
  const std::string ambas =
      fmt::format("las actas de las asambleas {} y {}", std::min(uno, dos), std::max(uno, dos));

  struct Caso {
    const char* nombre;
    const base::Bytes* copia;
    std::string aviso;
    std::vector<uint64_t> actas;
  };
  const Caso casos[] = {
      {"the copy made after opening the book",
       &abierto,
       fmt::format(
           "El libro del ayllu (libro.estado) está incompleto: guarda las entradas nº 0 a nº 3; el "
           "testigo vio hasta la nº 5 el 2025-12-15 15:00 UTC: le faltan las actas nº 4 y nº 5; y "
           "cas guarda asentadas {}, que este libro no tiene. Es una copia más vieja que lo que la "
           "carpeta guarda, la de otro equipo, o se cortó. No se asienta ninguna acta en él, ni se "
           "abre otro libro encima: la nueva tomaría el número de una que ya se asentó. Recupera "
           "ese archivo de una copia que llegue a la entrada nº 5, hasta donde el testigo local lo "
           "vio el 2025-12-15 15:00 UTC y que guarde {}: con ella vuelven las actas que faltan.",
           ambas, ambas),
       {}},
      {"the copy made after the first entry",
       &primera,
       fmt::format(
           "El libro del ayllu (libro.estado) está incompleto: guarda las entradas nº 0 a nº 4; el "
           "testigo vio hasta la nº 5 el 2025-12-15 15:00 UTC: le falta el acta nº 5; y cas guarda "
           "asentada el acta de la asamblea {}, que este libro no tiene. Es una copia más vieja "
           "que "
           "lo que la carpeta guarda, la de otro equipo, o se cortó. No se asienta ninguna acta en "
           "él, ni se abre otro libro encima: la nueva tomaría el número de una que ya se asentó. "
           "Recupera ese archivo de una copia que llegue a la entrada nº 5, hasta donde el testigo "
           "local lo vio el 2025-12-15 15:00 UTC y que guarde el acta de la asamblea {}: con ella "
           "vuelven las actas que faltan.",
           dos, dos),
       {4}},
  };
  using namespace ormelan_app::modelo;
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    prueba::escribir(estado, *caso.copia);
    const Modelo modelo = cargar_de(dir, Vista::Libro, {});
    EXPECT_FALSE(modelo.libro_verde());
    ASSERT_TRUE(modelo.rotura());
    EXPECT_EQ(modelo.rotura()->quiebre, Quiebre::Corto);
    EXPECT_EQ(modelo.rotura()->aviso.texto, caso.aviso);
    EXPECT_EQ(modelo.rotura()->aviso.orden, "");
    std::vector<uint64_t> numeros;
    for (const FilaActa& fila : modelo.actas()) {
      numeros.push_back(fila.numero);
      ASSERT_TRUE(fila.token);
      const auto c = correr(dir, {"verificar", *fila.token});
      EXPECT_EQ(c.codigo, kBien) << c;
    }
    EXPECT_EQ(numeros, caso.actas);
    EXPECT_EQ(modelo.libro()->actas_asentadas, caso.actas.size());
    const auto antes = foto(carpeta.ruta());
    for (const bool ventana : {true, false})
      EXPECT_EQ(entra(dir, ventana, kT + 9000), caso.aviso) << (ventana ? "window" : "command");
    EXPECT_EQ(foto(carpeta.ruta()), antes);
  }

  prueba::escribir(estado, segunda);
  EXPECT_TRUE(cargar_de(dir, Vista::Libro, {}).libro_verde());
  EXPECT_EQ(entra(dir, false, kT + 9000), "");
  const Modelo despues = cargar_de(dir, Vista::Libro, {});
  EXPECT_TRUE(despues.libro_verde()) << despues.libro_rojo();
  EXPECT_EQ(despues.actas().size(), 3u);
}

// Three signatures by one member started at once, two by the command and one by the window's
// action, with what its screen showed: each round exactly one signs, and the others say that
// the member signed already.
TEST(Acta, ThreeSignaturesByOneMemberStartedAtOnceSignOnce) {
  for (int ronda = 0; ronda < 12; ++ronda) {
    SCOPED_TRACE(ronda);
    Carpeta carpeta;
    const fs::path dir = carpeta.ruta() / "ayllu";
    cerrada(dir, {});
    const ormelan_store::Almacen almacen(dir);
    const auto visto = ormelan_app::modelo::visto_en(
        ormelan_app::modelo::cargar_de(dir, ormelan_app::modelo::Vista::Acta, std::string("ana")));
    std::atomic<int> listos = 0;
    std::atomic<int> firmadas = 0;
    std::vector<std::string> rechazos(3);
    {
      std::vector<std::jthread> hilos;
      for (int i = 0; i < 3; ++i)
        hilos.emplace_back([&, i] {
          // Each starts once all three are ready.
          ++listos;
          while (listos.load() < 3) std::this_thread::yield();
          if (i < 2) {
            const auto c = correr(dir, {"acta", "firmar", "--como", "ana"});
            if (c.codigo == kBien) ++firmadas;
            rechazos[i] = c.errores;
          } else if (const auto hecho =
                         ormelan_app::modelo::firmar(almacen, "ana", std::nullopt, visto)) {
            ++firmadas;
          } else {
            rechazos[i] = "ormelan acta firmar: " + hecho.error().display() + "\n";
          }
        });
    }
    EXPECT_EQ(firmadas.load(), 1);
    const std::string corto = ormelan_store::hex(*almacen.actual()).substr(0, 12);
    for (const std::string& rechazo : rechazos) {
      if (rechazo.empty()) continue;
      EXPECT_EQ(rechazo, "ormelan acta firmar: «ana» ya firmó el acta de la asamblea " + corto +
                             ": lleva 1 firma (el umbral pide 2)\n");
    }
    EXPECT_EQ(almacen.acta(*almacen.actual())->firmas.signatures.size(), 1u);
  }
}

// A damaged witness-head file blocks every entry; moved aside, entries go on with a new list
// and the old file stays, byte for byte, under its dated name.
TEST(TestigoApartar, MovesADamagedFileAsideSoEntriesGoOn) {
  struct Caso {
    std::string_view nombre;
    std::function<void(const fs::path&)> danar;
  };
  const Caso casos[] = {
      {"garbage", [](const fs::path& f) { prueba::escribir(f, "\x05garbage"); }},
      {"a list cut short",
       [](const fs::path& f) {
         ormelan_app::prueba::Ayllu otro;
         otro.constituir();
         otro.abrir_libro();
         const auto cabeza = otro.libro().anclar(1);
         base::Bytes bytes = marlit_core::tipos::serializar_cabezas(std::span(&cabeza, 1));
         bytes.resize(bytes.size() - 10);
         prueba::escribir(f, bytes);
       }},
      {"a folder in its place", [](const fs::path& f) { fs::create_directories(f / "dentro"); }},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    ormelan_app::prueba::Ayllu ayllu;
    ayllu.preparar();
    ayllu.asisten({0, 1});
    ayllu.cierra({0, 1});
    const fs::path testigo = ayllu.path() / "testigo.pc";
    caso.danar(testigo);
    const auto danado = foto(testigo);
    EXPECT_FALSE(ormelan_app::modelo::asentar(ayllu.almacen, "ana"));
    // An earlier file set aside in the same second keeps its name.
    const std::string nombre = "testigo.pc.apartado-20251215-120000";
    prueba::escribir(ayllu.path() / nombre, "antes");

    const auto c = correr(ayllu.path(), {"testigo", "apartar"});
    ASSERT_EQ(c.codigo, kBien) << c;
    EXPECT_FALSE(fs::exists(fs::symlink_status(testigo)));
    EXPECT_EQ(foto(ayllu.path() / (nombre + "-2")), danado);
    EXPECT_EQ(prueba::leer_bytes(ayllu.path() / nombre), prueba::bytes("antes"));
    EXPECT_NE(c.salida.find("como " + nombre + "-2"), std::string::npos) << c.salida;

    const auto asentado = ormelan_app::modelo::asentar(ayllu.almacen, "ana");
    ASSERT_TRUE(asentado) << asentado.error();
    const auto cabezas = ormelan_app::modelo::leer_testigo(ayllu.almacen);
    ASSERT_TRUE(cabezas);
    EXPECT_EQ(cabezas->size(), 1u);
    EXPECT_EQ(foto(ayllu.path() / (nombre + "-2")), danado);
  }
}

TEST(TestigoApartar, RefusesWhenThereIsNothingDamaged) {
  const auto sano = [](const fs::path& d) {
    prueba::preparar(d, {prueba::kConstituir});
    prueba::escribir(d / "testigo.pc", base::Bytes{0x00});  // an empty list of heads
  };
  const std::vector<Rechazado> casos = {
      {"no file",
       constituida,
       {"testigo", "apartar"},
       kRechazo,
       "ormelan testigo apartar: no hay testigo.pc en {dir}: no hay nada que apartar"},
      {"a sound file",
       sano,
       {"testigo", "apartar"},
       kRechazo,
       "ormelan testigo apartar: {dir}/testigo.pc está sano (0 cabezas): no se aparta, es la "
       "memoria del testigo local"},
      {"a stray argument",
       constituida,
       {"testigo", "apartar", "ya"},
       kUso,
       "ormelan testigo apartar: «ya» sobra"},
  };
  rechazan(casos);
}

TEST(Ejemplo, ASampleCommunityWithItsCallAndItsBook) {
  Carpeta carpeta;
  const fs::path dir = carpeta.ruta() / "muestra";
  const auto c = correr(carpeta.ruta() / "otra", {"ejemplo", dir.string()});
  ASSERT_EQ(c.codigo, kBien) << c;
  EXPECT_FALSE(fs::exists(carpeta.ruta() / "otra"));
  // Made beside the folder and moved in: nothing is left beside it, and what it says names
  // the folder.
  EXPECT_EQ(ayllu_prueba::nombres(carpeta.ruta()), std::vector<std::string>{"muestra"});
  EXPECT_TRUE(c.salida.starts_with("ayllu constituido en " + dir.string() + ": ")) << c;
  EXPECT_NE(c.salida.find("libro abierto en " + dir.string() + ": "), std::string::npos) << c;
  EXPECT_TRUE(c.salida.ends_with("ayllu de muestra listo en " + dir.string() +
                                 ": ábrelo con ORMELAN_HOME=" + dir.string() + " ormelan\n"))
      << c;
  EXPECT_EQ(c.salida.find(".ejemplo-"), std::string::npos) << c;
  const auto modelo = ormelan_app::modelo::cargar_de(dir, ormelan_app::modelo::Vista::Asamblea, {});
  EXPECT_TRUE(modelo.ayllu()->constitucion_firmada);
  EXPECT_EQ(modelo.alias_locales(), (std::vector<std::string>{"ana", "beto", "ceci"}));
  ASSERT_EQ(modelo.puntos().size(), 3u);
  EXPECT_FALSE(modelo.puntos()[0].secreta);
  EXPECT_TRUE(modelo.puntos()[1].secreta);
  EXPECT_FALSE(modelo.puntos()[2].se_vota);
  EXPECT_TRUE(modelo.libro_verde());

  // A second time it is refused before anything is made, and nothing changes.
  const auto antes = foto(carpeta.ruta());
  const auto otra = correr(carpeta.ruta(), {"ejemplo", dir.string()});
  EXPECT_EQ(otra.codigo, kRechazo);
  EXPECT_EQ(otra.errores, "ormelan ejemplo: " + dir.string() +
                              " ya tiene un ayllu (constitucion.acta): no se constituye otro "
                              "encima; el de muestra va en otra carpeta: ormelan ejemplo <otra "
                              "carpeta>\n");
  EXPECT_EQ(foto(carpeta.ruta()), antes);
}

// On a disk that fills while the sample is made, at whatever step it fills, the sample is left
// whole or not at all: the refusal names the file it could not write, in the folder the
// sample is for, once; nothing is said of the steps before; nothing is left on the disk; and
// once there is room the same command makes it.
TEST(Ejemplo, ADiskThatFillsLeavesNothingAndTheCommandRunsAgain) {
  ayllu_prueba::Disco disco(256);
  if (!disco.montado()) GTEST_SKIP() << disco.por_que();
  const fs::path dir = disco / "muestra";
  const std::vector<std::string> relleno = {std::string(ayllu_prueba::Disco::kRelleno)};
  int fallidas = 0;
  for (size_t libres = 0;; ++libres) {
    SCOPED_TRACE(std::to_string(libres) + " pages free");
    ASSERT_LT(libres, 64u) << "a sample never fits";
    ASSERT_TRUE(disco.llenar(libres));
    const auto c = correr(disco.ruta(), {"ejemplo", dir.string()});
    if (c.codigo == kBien) break;
    ++fallidas;
    EXPECT_EQ(c.codigo, kRechazo) << c;
    EXPECT_EQ(c.salida, "");
    EXPECT_EQ(c.errores.find('\n'), c.errores.size() - 1) << "one line: " << c.errores;
    // Said by the command that was run, whichever of its steps the disk filled at.
    EXPECT_TRUE(c.errores.starts_with("ormelan ejemplo: no pude escribir " + dir.string() + "/"))
        << c;
    EXPECT_TRUE(c.errores.ends_with(": no queda espacio en el disco\n")) << c;
    EXPECT_EQ(ayllu_prueba::ocurrencias(c.errores, dir.string()), 1u) << c;
    EXPECT_EQ(ayllu_prueba::nombres(disco.ruta()), relleno);
  }
  // It filled at the first write and at others after it.
  EXPECT_GT(fallidas, 3);
  ASSERT_TRUE(disco.llenar(0));
  EXPECT_EQ(correr(disco.ruta(), {"ejemplo", (disco / "otra").string()}).codigo, kRechazo);
  EXPECT_FALSE(fs::exists(disco / "otra"));
  disco.vaciar();
  const auto otra = correr(disco.ruta(), {"ejemplo", (disco / "otra").string()});
  ASSERT_EQ(otra.codigo, kBien) << otra;
  for (const fs::path& hecha : {dir, disco / "otra"}) {
    const auto modelo =
        ormelan_app::modelo::cargar_de(hecha, ormelan_app::modelo::Vista::Asamblea, {});
    EXPECT_EQ(modelo.aviso(), "") << hecha;
    EXPECT_EQ(modelo.puntos().size(), 3u) << hecha;
    EXPECT_TRUE(modelo.libro_verde()) << hecha;
  }
  EXPECT_EQ(ayllu_prueba::nombres(disco.ruta()), (std::vector<std::string>{"muestra", "otra"}));
}

// Sets an environment variable, or unsets it (nullptr), for one scope.
class Variable {
 public:
  Variable(const char* nombre, const char* valor) : nombre_(nombre) {
    if (const char* antes = std::getenv(nombre)) antes_ = antes;
    if (valor != nullptr)
      ::setenv(nombre, valor, 1);
    else
      ::unsetenv(nombre);
  }
  ~Variable() {
    if (antes_)
      ::setenv(nombre_, antes_->c_str(), 1);
    else
      ::unsetenv(nombre_);
  }
  Variable(const Variable&) = delete;
  Variable& operator=(const Variable&) = delete;

 private:
  const char* nombre_;
  std::optional<std::string> antes_;
};

// `carpeta` prints the folder the window opens, its bytes as they stand, and says by its exit
// code whether it holds a community exactly when the window's load finds one there (a
// damaged constitution is a community; only a missing one is none).
TEST(Carpeta, NamesTheFolderTheWindowOpensAndWhetherItHoldsACommunity) {
  Carpeta carpeta;
  const fs::path raro = carpeta.ruta() / "mi ayllu \xff\n";
  const fs::path casa = carpeta.ruta() / "casa";
  const fs::path enlace = carpeta.ruta() / "enlace";
  constituida(raro);
  constituida(casa / ".ormelan");
  fs::create_directories(enlace);
  fs::create_symlink(carpeta.ruta() / "nada", enlace / "constitucion.acta");
  fs::create_directories(carpeta.ruta() / "vacia");
  const std::string casa_no_utf8 = (carpeta.ruta() / "casa\xff").string();
  struct Caso {
    std::string_view nombre;
    std::optional<std::string> ormelan_home, home;
    fs::path abre;
    bool hay;
  };
  const Caso casos[] = {
      {"ORMELAN_HOME not UTF-8, a space, a line end", raro.string(), casa.string(), raro, true},
      {"ORMELAN_HOME empty", (carpeta.ruta() / "vacia").string(), casa.string(),
       carpeta.ruta() / "vacia", false},
      {"ORMELAN_HOME missing", (carpeta.ruta() / "falta").string(), casa.string(),
       carpeta.ruta() / "falta", false},
      {"a link to nowhere", enlace.string(), casa.string(), enlace, true},
      {"HOME", std::nullopt, casa.string(), casa / ".ormelan", true},
      // HOME's folder holds a community, but HOME is not UTF-8: the program's is
      // ./.ormelan, and the tests' working folder holds none.
      {"HOME not UTF-8", std::nullopt, casa_no_utf8, "./.ormelan", false},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    const Variable ormelan_home("ORMELAN_HOME",
                                caso.ormelan_home ? caso.ormelan_home->c_str() : nullptr);
    const Variable home("HOME", caso.home ? caso.home->c_str() : nullptr);
    std::ostringstream salida, errores;
    std::istringstream entrada;
    Contexto contexto{salida, errores, entrada};
    EXPECT_EQ(ejecutar(std::vector<std::string>{"carpeta"}, contexto), caso.hay ? kBien : kRechazo);
    EXPECT_EQ(salida.str(), caso.abre.native() + "\n");
    EXPECT_EQ(errores.str(), "");
    const auto modelo = ormelan_app::modelo::cargar(ormelan_app::modelo::Vista::Asamblea, {});
    EXPECT_EQ(modelo.aviso().starts_with("todavía no hay ayllu"), !caso.hay) << modelo.aviso();
  }
}

TEST(Programa, HelpVersionAndWhatItDoesNotKnow) {
  struct Caso {
    std::vector<std::string> argumentos;
    int codigo;
    std::string salida_empieza, errores_empieza;
  };
  const Caso casos[] = {
      {{"--help"}, kBien, "uso: ormelan ", ""},
      {{"--version"}, kBien, std::string("ormelan ") + std::string(kVersion) + "\n", ""},
      {{"constituir", "--help"}, kBien, "uso: ormelan constituir --umbral M", ""},
      {{"convocar", "--help"}, kBien, "uso: ormelan convocar --como <alias>", ""},
      {{"libro", "--help"}, kBien, "uso: ormelan libro abrir", ""},
      {{"libro", "abrir", "--help"}, kBien, "uso: ormelan libro abrir", ""},
      {{"verificar", "--help"}, kBien, "uso: ormelan verificar", ""},
      {{"ejemplo", "--help"}, kBien, "uso: ormelan ejemplo", ""},
      {{"testigo", "apartar", "--help"}, kBien, "uso: ormelan testigo apartar", ""},
      {{"acta", "--help"}, kBien, "uso: ormelan acta firmar", ""},
      {{"acta", "asentar", "--help"}, kBien, "uso: ormelan acta asentar", ""},
      {{"carpeta", "--help"}, kBien, "uso: ormelan carpeta", ""},
      {{"carpeta", "sobra"}, kUso, "", "ormelan carpeta: «sobra» sobra\nuso: ormelan carpeta"},
      {{"votar"}, kUso, "", "ormelan: no conozco la orden «votar»\nuso: ormelan "},
      {{"--verbose"}, kUso, "", "ormelan: no conozco la orden «--verbose»\nuso: ormelan "},
      {{}, kUso, "", "uso: ormelan "},
  };
  Carpeta carpeta;
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.argumentos.empty() ? "" : caso.argumentos[0]);
    const auto c = correr(carpeta.ruta() / "ayllu", caso.argumentos);
    EXPECT_EQ(c.codigo, caso.codigo);
    EXPECT_TRUE(c.salida.starts_with(caso.salida_empieza)) << c.salida;
    EXPECT_TRUE(c.errores.starts_with(caso.errores_empieza)) << c.errores;
    EXPECT_EQ(caso.salida_empieza.empty(), c.salida.empty());
    EXPECT_EQ(caso.errores_empieza.empty(), c.errores.empty());
  }
  EXPECT_FALSE(fs::exists(carpeta.ruta() / "ayllu"));
  // The help, and only the help, ends with where to read what the program does not do.
  // It is told in the help itself: no file it would name goes with every copy of the program.
  const std::string kLoQueNoHace = "\nlo que ormelan no hace:\n  - no enmienda un ayllu: ";
  const std::string ayuda = correr(carpeta.ruta(), {"--help"}).salida;
  EXPECT_NE(ayuda.find(kLoQueNoHace), std::string::npos) << ayuda;
  EXPECT_TRUE(ayuda.ends_with("una semilla\n    perdida no se recupera\n")) << ayuda;
  EXPECT_EQ(ayuda.find("README"), std::string::npos) << ayuda;
  EXPECT_EQ(correr(carpeta.ruta(), {"votar"}).errores.find("lo que ormelan no hace"),
            std::string::npos);
  // The helps of a command's two subcommands, each apart from the other.
  EXPECT_NE(correr(carpeta.ruta(), {"acta", "--help"})
                .salida.find("lo muestra «ormelan convocar»\n\nuso: ormelan acta asentar"),
            std::string::npos);
  // The usage line and the help name the same example of an informing item.
  const std::string convocar = correr(carpeta.ruta(), {"convocar", "--help"}).salida;
  EXPECT_NE(convocar.find("[--informa 2]"), std::string::npos) << convocar;
  EXPECT_NE(convocar.find("\n  --informa 2 "), std::string::npos) << convocar;
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_comandos
