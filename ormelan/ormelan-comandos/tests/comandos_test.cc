// Each command over real folders: its success and what it wrote, each refusal with its line
// and exit code, and that a refused command leaves the folder byte for byte as it was.
#include <ayllu_prueba/patron.h>
#include <format/hex.h>
#include <gtest/gtest.h>
#include <kelmo_ayllu/constitucion.h>
#include <ormelan_app/acciones.h>
#include <ormelan_app/modelo.h>
#include <ormelan_app/testigo.h>
#include <ormelan_store/almacen.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>

#include "../../ormelan-app-dravel/tests/ayllu.h"
#include "prueba.h"

namespace ormelan_comandos {
namespace {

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
  std::string linea;  // the first line on the error stream; "{dir}" stands for the folder
};

// Every case is refused with its code and line, followed by the usage when it was not
// understood, and the folder stays as it was: not created when it did not exist.
void rechazan(std::span<const Rechazado> casos) {
  for (const Rechazado& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    Carpeta carpeta;
    const fs::path dir = carpeta.ruta() / "ayllu";
    if (caso.preparar) caso.preparar(dir);
    const auto antes = foto(dir);
    const auto c = correr(dir, caso.argumentos);
    EXPECT_EQ(c.codigo, caso.codigo) << c;
    EXPECT_EQ(c.salida, "");
    const std::string primera = c.errores.substr(0, c.errores.find('\n'));
    EXPECT_EQ(primera, con_dir(caso.linea, dir));
    if (caso.codigo == kRechazo) {
      EXPECT_EQ(c.errores, primera + "\n");
    } else {
      EXPECT_NE(c.errores.find("\nuso: ormelan "), std::string::npos);
    }
    EXPECT_EQ(foto(dir), antes);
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
  EXPECT_TRUE(modelo.hay_ayllu);
  EXPECT_TRUE(modelo.constitucion_firmada);
  EXPECT_EQ(modelo.alias_locales, (std::vector<std::string>{"ana", "beto", "ceci"}));
  ASSERT_EQ(modelo.miembros.size(), 3u);
  EXPECT_TRUE(modelo.miembros[0].llave_aqui);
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

TEST(Constituir, RefusalsNameWhatIsWrongAndWriteNothing) {
  const auto basura = [](std::string nombre) {
    return [nombre](const fs::path& d) { prueba::escribir(d / nombre, "\x01garbage"); };
  };
  const std::vector<Rechazado> casos = {
      {"a community", constituida, prueba::kConstituir, kRechazo,
       "ormelan constituir: {dir} ya tiene un ayllu (constitucion.acta): no se constituye otro "
       "encima"},
      {"a damaged constitution", basura("constitucion.acta"), prueba::kConstituir, kRechazo,
       "ormelan constituir: {dir} ya tiene un ayllu (constitucion.acta): no se constituye otro "
       "encima"},
      {"a roll alone", basura("padron.pad"), prueba::kConstituir, kRechazo,
       "ormelan constituir: {dir} ya tiene un ayllu (padron.pad): no se constituye otro encima"},
      {"other files", basura("notas.txt"), prueba::kConstituir, kRechazo,
       "ormelan constituir: {dir} ya tiene archivos y ningún ayllu (notas.txt): constituye en "
       "una carpeta vacía o nueva"},
      {"a file in its place", [](const fs::path& d) { prueba::escribir(d, "x"); },
       prueba::kConstituir, kRechazo, "ormelan constituir: {dir} existe y no es una carpeta"},
      {"threshold 0",
       {},
       {"constituir", "--umbral", "0", "ana", "beto"},
       kRechazo,
       "ormelan constituir: umbral 0 fuera de rango para 2 miembros (debe ser 1..=2)"},
      {"threshold above the members",
       {},
       {"constituir", "--umbral", "3", "ana", "beto"},
       kRechazo,
       "ormelan constituir: umbral 3 fuera de rango para 2 miembros (debe ser 1..=2)"},
      {"amendment threshold above",
       {},
       {"constituir", "--umbral", "1", "--enmienda", "3", "ana", "beto"},
       kRechazo,
       "ormelan constituir: umbral 3 fuera de rango para 2 miembros (debe ser 1..=2)"},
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

TEST(Convocar, TheFormTheScreenShowsWorks) {
  Carpeta carpeta;
  const fs::path dir = carpeta.ruta() / "ayllu";
  constituida(dir);
  const auto c = correr(dir, {"convocar", "--como", "ana", "--inicia", "+10d", "--quorum", "2",
                              "--punto", "1:título"});
  ASSERT_EQ(c.codigo, kBien) << c;
  const ormelan_store::Almacen almacen(dir);
  const auto asamblea = almacen.asamblea(*almacen.actual());
  ASSERT_TRUE(asamblea) << asamblea.error();
  const auto& llamada = asamblea->convocatoria.convocatoria;
  EXPECT_EQ(llamada.convocada, prueba::kAhora);
  EXPECT_EQ(llamada.inicia, prueba::kAhora + 10 * 86400);
  EXPECT_EQ(llamada.quorum, 2u);
  EXPECT_EQ(llamada.convocante, almacen.keypair("ana")->identity_id());
  ASSERT_EQ(llamada.orden.size(), 1u);
  EXPECT_EQ(llamada.orden[0], (ormelan_core::PuntoOrden{"1", "título", std::nullopt, true}));
  EXPECT_TRUE(asamblea->deliberaciones.empty());
  const auto acta = almacen.constitucion();
  EXPECT_TRUE(asamblea->convocatoria.verificar(acta->constitucion, *almacen.padron(), {}));
  EXPECT_EQ(c.salida, "convocada la asamblea " + ormelan_store::hex(asamblea->id()).substr(0, 12) +
                          " para el 2025-12-25 12:00 UTC: 1 puntos (1 se votan), quórum 2; "
                          "convoca ana\n");
}

TEST(Convocar, OpenSecretAndInformingItemsWithTheirProposals) {
  Carpeta carpeta;
  const fs::path dir = carpeta.ruta() / "ayllu";
  convocada(dir);
  const auto modelo = ormelan_app::modelo::cargar_de(dir, ormelan_app::modelo::Vista::Asamblea, {});
  ASSERT_TRUE(modelo.hay_asamblea) << modelo.aviso;
  EXPECT_EQ(modelo.lugar, "Casa comunal");
  EXPECT_EQ(modelo.convocante, "ana");
  EXPECT_EQ(modelo.quorum, 2u);
  ASSERT_EQ(modelo.puntos.size(), 3u);
  struct Fila {
    std::string clave, titulo, propuesta;
    bool se_vota, tiene_propuesta, secreta;
  };
  const Fila esperadas[] = {{"1", "Faena", "Faena de limpieza del canal", true, true, false},
                            {"2", "Cuota", "Cuota para la bomba de agua", true, true, true},
                            {"3", "Informe de la directiva", "", false, false, false}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto& p = modelo.puntos[i];
    EXPECT_EQ(p.clave, esperadas[i].clave);
    EXPECT_EQ(p.titulo, esperadas[i].titulo);
    EXPECT_EQ(p.propuesta, esperadas[i].propuesta);
    EXPECT_EQ(p.se_vota, esperadas[i].se_vota);
    EXPECT_EQ(p.tiene_propuesta, esperadas[i].tiene_propuesta);
    EXPECT_EQ(p.secreta, esperadas[i].secreta);
  }
  // The members can act on it at once: presence and the open vote.
  EXPECT_TRUE(ormelan_app::modelo::asistir(dir, "beto"));
  EXPECT_TRUE(ormelan_app::modelo::votar(dir, "beto", "1", 0));
}

TEST(Convocar, AnAbsoluteStartInUtc) {
  Carpeta carpeta;
  const fs::path dir = carpeta.ruta() / "ayllu";
  constituida(dir);
  for (const char* inicio : {"2026-02-28 18:30", "2026-02-28T18:30"}) {
    const auto c = correr(dir, {"convocar", "--como", "ana", "--inicia", inicio, "--quorum", "1",
                                "--punto", "1:a", "--reemplazar"});
    ASSERT_EQ(c.codigo, kBien) << c;
    const ormelan_store::Almacen almacen(dir);
    // date -u -d '2026-02-28 18:30' +%s
    EXPECT_EQ(almacen.asamblea(*almacen.actual())->convocatoria.convocatoria.inicia, 1772303400u);
  }
}

TEST(Convocar, AnOpenAssemblyIsReplacedOnlyWhenAskedOrOnceItHasMinutes) {
  Carpeta carpeta;
  const fs::path dir = carpeta.ruta() / "ayllu";
  convocada(dir);
  const ormelan_store::Almacen almacen(dir);
  const auto primera = *almacen.actual();
  const std::vector<std::string> otra = {"convocar", "--como", "beto",    "--inicia",   "+1d",
                                         "--quorum", "2",      "--punto", "1:Otra cosa"};
  const auto antes = foto(dir);
  const auto negada = correr(dir, otra);
  EXPECT_EQ(negada.codigo, kRechazo);
  EXPECT_EQ(negada.errores,
            "ormelan convocar: la asamblea en curso " + ormelan_store::hex(primera).substr(0, 12) +
                " (convocada por ana para el 2025-12-25 12:00 UTC) todavía no tiene acta: para "
                "reemplazarla, «--reemplazar»\n");
  EXPECT_EQ(foto(dir), antes);

  const auto reemplazo = correr(dir, con(otra, {"--reemplazar"}));
  ASSERT_EQ(reemplazo.codigo, kBien) << reemplazo;
  const auto segunda = *almacen.actual();
  EXPECT_NE(segunda, primera);

  // Once closed, its minutes let the next call through without asking.
  ASSERT_TRUE(ormelan_app::modelo::asistir(dir, "ana"));
  ASSERT_TRUE(ormelan_app::modelo::asistir(dir, "beto"));
  ASSERT_TRUE(ormelan_app::modelo::cerrar(dir, 0));
  const auto siguiente = correr(dir, con(otra, {"--inicia", "+2d"}));
  EXPECT_EQ(siguiente.codigo, kUso) << "--inicia goes once";
  std::vector<std::string> tercera = otra;
  tercera[4] = "+2d";
  ASSERT_EQ(correr(dir, tercera).codigo, kBien);
  EXPECT_NE(*almacen.actual(), segunda);
}

TEST(Convocar, RefusalsNameWhatIsWrongAndWriteNothing) {
  const auto llamada = [](std::vector<std::string> mas) {
    return con({"convocar", "--como", "ana", "--inicia", "+10d", "--quorum", "2"}, mas);
  };
  const std::vector<std::string> punto = {"--punto", "1:Faena"};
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
       "ormelan convocar: todavía no hay ayllu en {dir}: `ormelan constituir --umbral M "
       "<alias...>`"},
      {"unknown member", constituida,
       con({"convocar", "--como", "dani", "--inicia", "+1d", "--quorum", "1"}, punto), kRechazo,
       "ormelan convocar: no conozco a «dani» (no hay claves/dani.seed)"},
      {"a seed that is another member's", semilla_cambiada, llamada(punto), kRechazo,
       "ormelan convocar: la semilla de «ana» (claves/ana.seed) no da la llave que el padrón "
       "tiene para «ana»"},
      // A member's seed under a name of its own serves the window, not the commands.
      {"a member's seed under a name the roll lacks",
       [](const fs::path& d) {
         constituida(d);
         fs::copy_file(d / "claves" / "ana.seed", d / "claves" / "dani.seed");
       },
       con({"convocar", "--como", "dani", "--inicia", "+1d", "--quorum", "1"}, punto), kRechazo,
       "ormelan convocar: «dani» no está en el padrón del ayllu"},
      {"a name of the roll the constitution does not count",
       [](const fs::path& d) {
         constituida(d);
         const ormelan_store::Almacen almacen(d);
         auto acta = *almacen.constitucion();
         acta.constitucion.miembros.erase(acta.constitucion.miembros.begin());
         ASSERT_TRUE(almacen.guardar_constitucion(acta));
       },
       llamada(punto), kRechazo, "ormelan convocar: «ana» no es miembro según la constitución"},
      {"quorum 0", constituida,
       con({"convocar", "--como", "ana", "--inicia", "+1d", "--quorum", "0"}, punto), kRechazo,
       "ormelan convocar: quórum 0: el ayllu tiene 3 miembros, el quórum va de 1 a 3"},
      {"quorum above the members", constituida,
       con({"convocar", "--como", "ana", "--inicia", "+1d", "--quorum", "4"}, punto), kRechazo,
       "ormelan convocar: quórum 4: el ayllu tiene 3 miembros, el quórum va de 1 a 3"},
      {"start in the past", constituida,
       con({"convocar", "--como", "ana", "--inicia", "2020-01-01 10:00", "--quorum", "1"}, punto),
       kRechazo,
       "ormelan convocar: la asamblea empezaría el 2020-01-01 10:00 UTC, antes de convocarse"},
      {"an item twice", constituida, llamada({"--punto", "1:a", "--punto", "1:b"}), kRechazo,
       "ormelan convocar: el punto «1» está dos veces en el orden del día"},
      {"proposal of no item", constituida, llamada(con(punto, {"--propuesta", "2:x"})), kRechazo,
       "ormelan convocar: «--propuesta 2»: no hay «--punto» con la clave «2»"},
      {"two proposals", constituida,
       llamada(con(punto, {"--propuesta", "1:x", "--propuesta", "1:y"})), kRechazo,
       "ormelan convocar: el punto «1» tiene dos propuestas"},
      {"secret without a proposal", constituida, llamada(con(punto, {"--secreto", "1"})), kRechazo,
       "ormelan convocar: el punto «1» se vota en secreto, pero no tiene «--propuesta 1:…» que "
       "votar"},
      {"informing with a proposal", constituida,
       llamada(con(punto, {"--propuesta", "1:x", "--informa", "1"})), kRechazo,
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
  EXPECT_NE(c.salida.find(format::hex::encode(libro->par.public_key())), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "libro.estado").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const auto modelo = ormelan_app::modelo::cargar_de(dir, ormelan_app::modelo::Vista::Libro, {});
  EXPECT_TRUE(modelo.hay_libro);
  EXPECT_TRUE(modelo.libro_verde) << modelo.libro_rojo;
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
       "ormelan libro abrir: todavía no hay ayllu en {dir}: `ormelan constituir --umbral M "
       "<alias...>`"},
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
  };
  rechazan(casos);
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
         base::Bytes bytes = marlit_core::tipos::escribir_cabezas(std::span(&cabeza, 1));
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
    EXPECT_FALSE(ormelan_app::modelo::asentar(ayllu.path(), "ana"));
    // An earlier file set aside in the same second keeps its name.
    const std::string nombre = "testigo.pc.apartado-20251215-120000";
    prueba::escribir(ayllu.path() / nombre, "antes");

    const auto c = correr(ayllu.path(), {"testigo", "apartar"});
    ASSERT_EQ(c.codigo, kBien) << c;
    EXPECT_FALSE(fs::exists(fs::symlink_status(testigo)));
    EXPECT_EQ(foto(ayllu.path() / (nombre + "-2")), danado);
    EXPECT_EQ(prueba::leer_bytes(ayllu.path() / nombre), prueba::bytes("antes"));
    EXPECT_NE(c.salida.find("como " + nombre + "-2"), std::string::npos) << c.salida;

    const auto asentado = ormelan_app::modelo::asentar(ayllu.path(), "ana");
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
  const auto modelo = ormelan_app::modelo::cargar_de(dir, ormelan_app::modelo::Vista::Asamblea, {});
  EXPECT_TRUE(modelo.constitucion_firmada);
  EXPECT_EQ(modelo.alias_locales, (std::vector<std::string>{"ana", "beto", "ceci"}));
  ASSERT_EQ(modelo.puntos.size(), 3u);
  EXPECT_FALSE(modelo.puntos[0].secreta);
  EXPECT_TRUE(modelo.puntos[1].secreta);
  EXPECT_FALSE(modelo.puntos[2].se_vota);
  EXPECT_TRUE(modelo.libro_verde);

  // A second time it is refused by its first step, and nothing changes.
  const auto antes = foto(dir);
  const auto otra = correr(carpeta.ruta(), {"ejemplo", dir.string()});
  EXPECT_EQ(otra.codigo, kRechazo);
  EXPECT_EQ(otra.errores, "ormelan constituir: " + dir.string() +
                              " ya tiene un ayllu (constitucion.acta): no se constituye otro "
                              "encima\n");
  EXPECT_EQ(foto(dir), antes);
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
    EXPECT_EQ(modelo.aviso == "todavía no hay ayllu: `ormelan constituir --umbral M <alias...>`",
              !caso.hay)
        << modelo.aviso;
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
}

}  // namespace
}  // namespace ormelan_comandos
