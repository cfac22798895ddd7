// The load over real folders in each state a community passes through, from an empty
// folder to a book with its witness heads, and the folders' faults the model must absorb.
#include <ayllu_prueba/hostil.h>
#include <base/hex.h>
#include <gtest/gtest.h>
#include <marlit_core/verify.h>
#include <marlit_mesa/qr.h>
#include <ormelan_modelo/modelo.h>

#include <algorithm>
#include <functional>
#include <tuple>

#include "ayllu.h"
#include "marcas.h"

namespace ormelan_app::modelo {
namespace AYLLU_ARCHIVO_PRUEBA {

using ormelan_core::Sentido;
using prueba::Ayllu;
namespace tipos = marlit_core::tipos;

constexpr std::string_view kSinAyllu = "todavía no hay ayllu:";
constexpr std::string_view kConstituir = "ormelan constituir --umbral M <alias…>";

// The model of the folder; its notices, which the screens show, hold no markup but a
// command's marks.
Modelo cargar_ayllu(const Ayllu& ayllu, std::optional<std::string> alias = std::nullopt) {
  Modelo modelo = cargar_de(ayllu.path(), Vista::Libro, alias);
  EXPECT_TRUE(prueba::sin_marcas(modelo.aviso(), prueba::Ordenes::Entre_comillas_invertidas));
  EXPECT_TRUE(prueba::sin_marcas(modelo.aviso_orden()));
  // The notices of the folder's files keep their command apart, without marks.
  for (const Aviso* aviso :
       {modelo.constitucion_danada(), modelo.padron_danado(), modelo.asamblea_danada(),
        modelo.acta_danada(), modelo.libro_danado(), modelo.testigo_danado(),
        modelo.rotura() ? &modelo.rotura()->aviso : nullptr})
    if (aviso) {
      EXPECT_TRUE(prueba::sin_marcas(aviso->texto));
      EXPECT_TRUE(prueba::sin_marcas(aviso->orden));
    }
  return modelo;
}

// What the member chosen did on item `i`, as the room shows it; nothing for no member here.
VotoPropio mio(const Modelo& modelo, size_t i) {
  const VotoPropio* propio = modelo.puntos()[i].de(modelo.yo());
  return propio ? *propio : VotoPropio{};
}

std::string hex12(base::ByteView bytes) { return base::hex::encode(bytes).substr(0, 12); }

// The certificate the token carries, decoded independently of the load.
tipos::Constancia constancia_de(const FilaActa& fila) {
  auto constancia = marlit_mesa::qr::desde_token(*fila.token);
  if (!constancia) std::abort();
  return *constancia;
}

TEST(CargarDe, EmptyOrMissingFolderHoldsOnlyTheNotice) {
  prueba::Carpeta carpeta;
  for (const auto& dir : {carpeta.ruta(), carpeta.ruta() / "no-existe"}) {
    const Modelo modelo = cargar_de(dir, Vista::Acta, std::nullopt);
    Modelo esperado;
    esperado.leido = Leido{};
    esperado.ventana.vista = Vista::Acta;
    EXPECT_EQ(modelo, esperado);
    EXPECT_EQ(modelo.aviso(), kSinAyllu);
    EXPECT_EQ(modelo.aviso_orden(), kConstituir);
  }
  // A load never writes, not even the folder.
  EXPECT_FALSE(std::filesystem::exists(carpeta.ruta() / "no-existe"));
  EXPECT_TRUE(std::filesystem::is_empty(carpeta.ruta()));
}

TEST(CargarDe, AliasesAndYoBeforeTheConstitution) {
  Ayllu ayllu;
  ASSERT_TRUE(ayllu.almacen.guardar_semilla("_raiz", prueba::lleno(5)));
  // Only hidden seeds: no local alias, nobody to act as.
  Modelo modelo = cargar_ayllu(ayllu);
  EXPECT_TRUE(modelo.alias_locales().empty());
  EXPECT_EQ(modelo.yo(), std::nullopt);
  EXPECT_EQ(modelo.aviso(), kSinAyllu);

  ASSERT_TRUE(ayllu.almacen.guardar_semilla("zoila", prueba::lleno(6)));
  ASSERT_TRUE(ayllu.almacen.guardar_semilla("beto", prueba::lleno(2)));
  modelo = cargar_ayllu(ayllu);
  EXPECT_EQ(modelo.alias_locales(), (std::vector<std::string>{"beto", "zoila"}));
  EXPECT_EQ(modelo.yo(), "beto");
  EXPECT_EQ(cargar_ayllu(ayllu, "quien").yo(), "quien");
  EXPECT_FALSE(modelo.hay_ayllu());

  // An undecodable constitution is no community to show either, but it is not missing.
  prueba::escribir(ayllu.path() / "constitucion.acta", base::as_bytes("basura"));
  modelo = cargar_ayllu(ayllu);
  EXPECT_NE(modelo.aviso(), kSinAyllu);
  EXPECT_TRUE(modelo.constitucion_danada());
  EXPECT_FALSE(modelo.hay_ayllu());
  EXPECT_EQ(modelo.yo(), "beto");
}

// A community to constitute or an assembly to call only when the file is missing; a file
// that is there and does not read is told as damaged, naming the file and the cause, so that
// nobody constitutes or calls anew over it.
TEST(CargarDe, NoticesTellAMissingFileFromADamagedOne) {
  const auto en = [](std::string nombre) {
    return [nombre](const Ayllu& a) { return a.path() / nombre; };
  };
  const struct {
    std::string_view nombre;
    std::function<void(Ayllu&)> preparar;
    const Aviso* (Modelo::*campo)() const;  // the notice's file; none: the missing file's text
    std::string causa;
  } casos[] = {
      {"no constitution", [](Ayllu&) {}, nullptr, ""},
      {"garbage constitution",
       [](Ayllu& a) {
         a.constituir();
         prueba::escribir(a.path() / "constitucion.acta", base::as_bytes("basura"));
       },
       &Modelo::constitucion_danada, "La constitución del ayllu (constitucion.acta) está dañada"},
      {"constitution a pipe",
       [&](Ayllu& a) {
         a.constituir();
         ayllu_prueba::plantar(en("constitucion.acta")(a), ayllu_prueba::Hostil::Fifo);
       },
       &Modelo::constitucion_danada,
       "(constitucion.acta) no se puede leer: en su lugar hay algo que no es un archivo"},
      {"constitution a link to nowhere",
       [](Ayllu& a) {
         a.constituir();
         std::filesystem::remove(a.path() / "constitucion.acta");
         std::filesystem::create_symlink("perdida", a.path() / "constitucion.acta");
       },
       &Modelo::constitucion_danada, "un enlace a un archivo que no está"},
      {"no pointer",
       [](Ayllu& a) {
         a.preparar();
         std::filesystem::remove(a.path() / "actual");
       },
       nullptr, ""},
      {"garbage pointer",
       [](Ayllu& a) {
         a.preparar();
         prueba::escribir(a.path() / "actual", base::as_bytes("zz"));
       },
       &Modelo::asamblea_danada, "(actual) está dañado: no guarda el nombre de una asamblea"},
      {"pointer a pipe",
       [&](Ayllu& a) {
         a.preparar();
         ayllu_prueba::plantar(en("actual")(a), ayllu_prueba::Hostil::Fifo);
       },
       &Modelo::asamblea_danada, "(actual) no se puede leer"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    Ayllu ayllu;
    caso.preparar(ayllu);
    const Modelo m = cargar_ayllu(ayllu);
    for (auto campo :
         {&Modelo::constitucion_danada, &Modelo::padron_danado, &Modelo::asamblea_danada,
          &Modelo::acta_danada, &Modelo::libro_danado, &Modelo::testigo_danado}) {
      if (campo != caso.campo) {
        EXPECT_EQ((m.*campo)(), nullptr);
      }
    }
    if (caso.campo == nullptr) {
      EXPECT_EQ(m.aviso(), caso.nombre == "no constitution" ? kSinAyllu : "");
      continue;
    }
    // Nothing else speaks of the file: no community to constitute, no notice line.
    EXPECT_EQ(m.aviso(), "");
    const Aviso* aviso = (m.*caso.campo)();
    ASSERT_TRUE(aviso);
    EXPECT_NE(aviso->texto.find(caso.causa), std::string::npos) << aviso->texto;
  }
}

// What only a look at the path itself tells: a link that leads nowhere is a file that is
// there and cannot be read, on the first load as on the full one; a constitution missing
// beside a community's files was lost; a seed that cannot be used and a roll that holds a key
// of no member are told, never passed over.
TEST(CargarDe, LinksToNowhereLostConstitutionsSeedsAndAlteredRolls) {
  const std::string stick = "/media/memoria-ausente";
  {
    SCOPED_TRACE("book state a link to nowhere");
    Ayllu ayllu;
    ayllu.preparar();
    std::filesystem::remove(ayllu.path() / "libro.estado");
    std::filesystem::create_symlink(stick + "/libro.estado", ayllu.path() / "libro.estado");
    const Modelo primera = cargar_sin_libro_en(ayllu.path(), Vista::Libro, std::nullopt);
    EXPECT_TRUE(primera.libro_por_verificar());
    const Modelo m = cargar_ayllu(ayllu);
    ASSERT_TRUE(m.libro_danado());
    EXPECT_NE(m.libro_danado()->texto.find("(libro.estado) no se puede leer: en su lugar hay un "
                                           "enlace a un archivo que no está (" +
                                           stick + "/libro.estado)"),
              std::string::npos)
        << m.libro_danado()->texto;
    EXPECT_NE(m.libro_danado()->texto.find("Conecta el disco"), std::string::npos);
  }
  {
    SCOPED_TRACE("witness file a link to nowhere");
    Ayllu ayllu;
    ayllu.preparar();
    std::filesystem::create_symlink(stick + "/testigo.pc", ayllu.path() / "testigo.pc");
    const Modelo m = cargar_ayllu(ayllu);
    ASSERT_TRUE(m.testigo_danado());
    EXPECT_NE(m.testigo_danado()->texto.find("(" + stick + "/testigo.pc)"), std::string::npos)
        << m.testigo_danado()->texto;
    EXPECT_EQ(m.testigo_danado()->orden, "ormelan testigo apartar");
  }
  {
    SCOPED_TRACE("constitution missing beside the roll, the book and an assembly");
    Ayllu ayllu;
    ayllu.preparar();
    std::filesystem::remove(ayllu.path() / "constitucion.acta");
    const Modelo m = cargar_ayllu(ayllu);
    EXPECT_EQ(m.aviso(), "");
    EXPECT_EQ(m.aviso_orden(), "");
    ASSERT_TRUE(m.constitucion_danada());
    EXPECT_TRUE(m.constitucion_danada()->texto.starts_with(
        "Falta la constitución del ayllu (constitucion.acta)"))
        << m.constitucion_danada()->texto;
    EXPECT_NE(m.constitucion_danada()->texto.find("copia"), std::string::npos);
    EXPECT_EQ(m.constitucion_danada()->orden, "");
  }
  for (const auto& [nombre, danar, causa] : std::vector<
           std::tuple<std::string, std::function<void(const std::filesystem::path&)>, std::string>>{
           {"cut short", [](const std::filesystem::path& ruta) { prueba::escribir(ruta, "corta"); },
            "está dañada: no mide 32 bytes"},
           {"a folder",
            [](const std::filesystem::path& ruta) {
              std::filesystem::remove(ruta);
              std::filesystem::create_directory(ruta);
            },
            "no se puede leer: en su lugar hay una carpeta"},
           {"a link to nowhere",
            [stick](const std::filesystem::path& ruta) {
              std::filesystem::remove(ruta);
              std::filesystem::create_symlink(stick + "/ana.seed", ruta);
            },
            "(" + stick + "/ana.seed)"}}) {
    SCOPED_TRACE("ana's seed " + nombre);
    Ayllu ayllu;
    ayllu.preparar();
    danar(ayllu.path() / "claves/ana.seed");
    const Modelo m = cargar_ayllu(ayllu);
    ASSERT_EQ(m.semillas_danadas().size(), 1u);
    const std::string& texto = m.semillas_danadas()[0].texto;
    EXPECT_TRUE(texto.starts_with("La semilla de \u00abana\u00bb (claves/ana.seed) ")) << texto;
    EXPECT_NE(texto.find(causa), std::string::npos) << texto;
    EXPECT_EQ(m.alias_locales(), (std::vector<std::string>{"beto", "ceci"}));
  }
  {
    SCOPED_TRACE("a roll whose member key was altered");
    Ayllu ayllu;
    ayllu.preparar();
    auto padron = ayllu.padron;
    padron[2].public_key[0] ^= 1;
    ASSERT_TRUE(ayllu.almacen.guardar_padron(padron));
    const Modelo m = cargar_ayllu(ayllu, "ceci");
    ASSERT_TRUE(m.padron_danado());
    EXPECT_NE(m.padron_danado()->texto.find("El padrón del ayllu (padron.pad) está dañado: guarda "
                                            "una llave que no es la de ningún miembro de la "
                                            "constitución"),
              std::string::npos)
        << m.padron_danado()->texto;
    // Nobody is named or counted by it: the members are the constitution's keys.
    ASSERT_EQ(m.miembros().size(), 3u);
    EXPECT_EQ(m.miembros()[2].alias, hex12(ayllu.id(2).bytes()));
  }
}

TEST(CargarDe, ConstitutedCommunityWithoutAssemblyOrBook) {
  Ayllu ayllu;
  ayllu.constituir();
  Modelo modelo = cargar_ayllu(ayllu);
  EXPECT_EQ(modelo.aviso(), "");
  EXPECT_TRUE(modelo.hay_ayllu());
  EXPECT_TRUE(modelo.ayllu()->constitucion_firmada);
  EXPECT_EQ(modelo.ayllu()->umbral, 2u);
  EXPECT_EQ(modelo.ayllu()->umbral_enmienda, 3u);
  EXPECT_EQ(modelo.ayllu()->sello_corto, hex12(ayllu.constitucion.sello()));
  EXPECT_EQ(modelo.alias_locales(), ayllu.alias);
  EXPECT_EQ(modelo.yo(), "ana");
  ASSERT_EQ(modelo.miembros().size(), 3u);
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(modelo.miembros()[i], (FilaMiembro{ayllu.alias[i], ayllu.id(i), true, false, false}));
  EXPECT_FALSE(modelo.hay_asamblea());
  EXPECT_FALSE(modelo.hay_libro());
  EXPECT_TRUE(modelo.puntos().empty());
  EXPECT_EQ(modelo.ventana.vista, Vista::Libro);

  // A member whose seed is not here, and a constitution not every member signed.
  std::filesystem::remove(ayllu.path() / "claves" / "ceci.seed");
  ayllu.constituir(false);
  std::filesystem::remove(ayllu.path() / "claves" / "ceci.seed");
  modelo = cargar_ayllu(ayllu);
  EXPECT_TRUE(modelo.hay_ayllu());
  EXPECT_FALSE(modelo.ayllu()->constitucion_firmada);
  EXPECT_FALSE(modelo.miembros()[2].llave_aqui);
  EXPECT_TRUE(modelo.miembros()[1].llave_aqui);

  // A hidden alias holds a member's key that nothing acts with: it is no key here.
  ASSERT_TRUE(ayllu.almacen.guardar_semilla("_ceci", prueba::lleno(3)));
  modelo = cargar_ayllu(ayllu);
  EXPECT_FALSE(modelo.miembros()[2].llave_aqui);
  EXPECT_EQ(modelo.alias_locales(), (std::vector<std::string>{"ana", "beto"}));

  // Without a readable roll the members are still the constitution's, named by their keys,
  // and the roll's notice says why; the rest loads.
  prueba::escribir(ayllu.path() / "padron.pad", base::as_bytes("\xff"));
  modelo = cargar_ayllu(ayllu);
  EXPECT_TRUE(modelo.hay_ayllu());
  ASSERT_EQ(modelo.miembros().size(), 3u);
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(modelo.miembros()[i],
              (FilaMiembro{hex12(ayllu.id(i).bytes()), ayllu.id(i), i < 2, false, false}));
  ASSERT_TRUE(modelo.padron_danado());
  EXPECT_EQ(modelo.padron_danado()->texto,
            "El padrón del ayllu (padron.pad) está dañado: termina antes de tiempo. Recupera ese "
            "archivo de una copia.");
  EXPECT_EQ(modelo.ayllu()->umbral, 2u);
}

// The aliases of this computer in the roll's order, the order every screen lists the members
// in: each member's in turn, then those of no member; the user is the first of them.
TEST(CargarDe, TheLocalAliasesFollowTheRoll) {
  Ayllu ayllu({"ceci", "ana", "beto"});
  ayllu.constituir();
  ASSERT_TRUE(ayllu.almacen.guardar_semilla("_ana", prueba::lleno(2)));
  Modelo modelo = cargar_ayllu(ayllu);
  EXPECT_EQ(modelo.alias_locales(), (std::vector<std::string>{"ceci", "ana", "beto"}));
  EXPECT_EQ(modelo.yo(), "ceci");
  std::vector<std::string> miembros;
  for (const FilaMiembro& fila : modelo.miembros()) miembros.push_back(fila.alias);
  EXPECT_EQ(miembros, (std::vector<std::string>{"ceci", "ana", "beto"}));
  // An alias asked for stays the user.
  EXPECT_EQ(cargar_ayllu(ayllu, "beto").yo(), "beto");
}

// A seed that reads and acts for nobody (its key is not the one the roll holds for its alias,
// or the roll does not name its alias) is told as a damaged seed is, in the order of the
// aliases, and its alias leaves the members the window acts as. A hidden one is left alone,
// and a roll that cannot be read judges no seed.
TEST(CargarDe, ASeedThatActsForNobodyIsNamedAndLeftOut) {
  const std::string otra_llave =
      "La semilla de \u00abceci\u00bb (claves/ceci.seed) no da la llave que el padrón tiene para "
      "\u00abceci\u00bb: con ella nadie actúa aquí como \u00abceci\u00bb. Pon en ese archivo la "
      "semilla de \u00abceci\u00bb, de una copia.";
  const std::string sin_padron =
      "La semilla de \u00abdani\u00bb (claves/dani.seed) no es de nadie del padrón: el padrón del "
      "ayllu no nombra a \u00abdani\u00bb, y con ella nadie actúa aquí. Si es la de un miembro, "
      "guárdala con el alias que el padrón le da.";
  struct Caso {
    std::string_view nombre;
    std::function<void(const Ayllu&)> preparar;
    std::vector<std::string> avisos;
    std::vector<std::string> alias_locales;
  };
  const std::vector<Caso> casos = {
      {"32 bytes that are nobody's seed",
       [](const Ayllu& a) { ASSERT_TRUE(a.almacen.guardar_semilla("ceci", prueba::lleno(0x66))); },
       {otra_llave},
       {"ana", "beto"}},
      {"another member's seed copied over",
       [](const Ayllu& a) { ASSERT_TRUE(a.almacen.guardar_semilla("ceci", prueba::lleno(2))); },
       {otra_llave},
       {"ana", "beto"}},
      {"a member's seed under an alias the roll does not give",
       [](const Ayllu& a) { ASSERT_TRUE(a.almacen.guardar_semilla("dani", prueba::lleno(1))); },
       {sin_padron},
       {"ana", "beto", "ceci"}},
      {"beside a damaged one, in the aliases' order",
       [](const Ayllu& a) {
         ASSERT_TRUE(a.almacen.guardar_semilla("dani", prueba::lleno(40)));
         ASSERT_TRUE(a.almacen.guardar_semilla("ceci", prueba::lleno(0x66)));
         prueba::escribir(a.path() / "claves/beto.seed", base::as_bytes("corta"));
       },
       {"La semilla de \u00abbeto\u00bb (claves/beto.seed) está dañada: no mide 32 bytes. "
        "Recupera ese archivo de una copia; hasta entonces nadie actúa aquí como "
        "\u00abbeto\u00bb.",
        otra_llave, sin_padron},
       {"ana"}},
      {"a hidden seed of nobody",
       [](const Ayllu& a) { ASSERT_TRUE(a.almacen.guardar_semilla("_zoila", prueba::lleno(40))); },
       {},
       {"ana", "beto", "ceci"}},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    Ayllu ayllu;
    ayllu.preparar();
    caso.preparar(ayllu);
    const Modelo m = cargar_ayllu(ayllu);
    std::vector<std::string> avisos;
    for (const Aviso& aviso : m.semillas_danadas()) avisos.push_back(aviso.entero());
    EXPECT_EQ(avisos, caso.avisos);
    EXPECT_EQ(m.alias_locales(), caso.alias_locales);
    EXPECT_EQ(m.yo(), caso.alias_locales.front());
    // The items hold the state of the members the window acts as, and no one else's.
    std::vector<std::string> propios;
    for (const VotoPropio& propio : m.puntos()[0].propios) propios.push_back(propio.alias);
    EXPECT_EQ(propios, caso.alias_locales);
    // Chosen anyway (a window that chose ceci before), ceci acts in no screen.
    Modelo como_ceci = cargar_ayllu(ayllu, "ceci");
    EXPECT_EQ(como_ceci.yo_actua(), caso.alias_locales.back() == "ceci");
    EXPECT_EQ(m.puntos()[0].de("ceci") != nullptr, caso.alias_locales.back() == "ceci");
  }

  // A roll that does not read names its own damage; the seeds stay as they are.
  Ayllu ayllu;
  ayllu.preparar();
  ASSERT_TRUE(ayllu.almacen.guardar_semilla("ceci", prueba::lleno(0x66)));
  prueba::escribir(ayllu.path() / "padron.pad", base::as_bytes("\xff"));
  const Modelo m = cargar_ayllu(ayllu);
  EXPECT_TRUE(m.padron_danado());
  EXPECT_TRUE(m.semillas_danadas().empty());
  EXPECT_FALSE(m.yo_actua());
}

// Each member whose seed is here gets their own ballot, envelope and opening on every item, so
// that choosing another member shows theirs at once: ana voted by show of hands and opened her
// envelope, beto deposited an envelope whose file is not here, ceci did nothing.
TEST(CargarDe, EachMemberHereGetsTheirOwnBallotsAndEnvelopes) {
  Ayllu ayllu;
  ayllu.preparar();
  ayllu.asisten({0, 1, 2});
  ayllu.vota(0, Sentido::EnContra);
  ayllu.deposita(0, Sentido::EnContra, true);
  ayllu.deposita(1, Sentido::AFavor, false);
  for (const char* yo : {"ana", "beto", "ceci"}) {
    SCOPED_TRACE(yo);
    const Modelo m = cargar_ayllu(ayllu, yo);
    ASSERT_EQ(m.puntos().size(), 4u);
    // The same rows whoever is chosen: the load reads for every member.
    EXPECT_EQ(m.puntos(), cargar_ayllu(ayllu).puntos());
    ASSERT_EQ(m.puntos()[0].propios.size(), 3u);
    EXPECT_TRUE(m.puntos()[2].propios.empty());  // informs, no deliberation
  }
  const Modelo m = cargar_ayllu(ayllu);
  const FilaPunto& faena = m.puntos()[0];
  const FilaPunto& cuota = m.puntos()[1];
  EXPECT_TRUE(faena.de("ana")->ya_vote);
  EXPECT_EQ(faena.de("ana")->votos, 1u);
  EXPECT_FALSE(faena.de("beto")->ya_vote);
  EXPECT_EQ(*cuota.de("ana"), (VotoPropio{.alias = "ana",
                                          .ya_vote = true,
                                          .votos = 1,
                                          .mi_apertura = uint8_t{1},
                                          .sobre_abierto = true}));
  EXPECT_EQ(cuota.sobre_abierto_dicho(*cuota.de("ana")), "sobre abierto: Cuota, cuenta en contra");
  const VotoPropio& beto = *cuota.de("beto");
  EXPECT_TRUE(beto.ya_vote);
  EXPECT_FALSE(beto.sobre_abierto);
  ASSERT_TRUE(beto.sobre_danado);
  EXPECT_NE(beto.sobre_danado->texto.find("no está en este equipo"), std::string::npos)
      << beto.sobre_danado->texto;
  EXPECT_EQ(cuota.sobre_abierto_dicho(beto), "");
  EXPECT_EQ(*cuota.de("ceci"), (VotoPropio{.alias = "ceci"}));
  EXPECT_EQ(cuota.de("nadie"), nullptr);
  EXPECT_EQ(cuota.de(std::nullopt), nullptr);
}

TEST(CargarDe, AssemblyInCourseFillsTheCallAndItsAgenda) {
  Ayllu ayllu;
  ayllu.preparar();
  const Modelo modelo = cargar_ayllu(ayllu);
  EXPECT_TRUE(modelo.hay_asamblea());
  EXPECT_EQ(modelo.asamblea()->lugar, "Casa comunal");
  EXPECT_EQ(modelo.asamblea()->comienzo, "2025-12-16 13:01 UTC");  // date -u -d @1765890061
  EXPECT_EQ(modelo.asamblea()->antelacion_segundos, 90061u);
  EXPECT_EQ(modelo.asamblea()->antelacion, "1 día 1 h");
  EXPECT_EQ(modelo.asamblea()->quorum, 2u);
  EXPECT_EQ(modelo.asamblea()->convocante, "ana");
  EXPECT_EQ(modelo.asamblea()->presentes, 0u);
  ASSERT_EQ(modelo.puntos().size(), 4u);
  // What an action from these screens acts on: the assembly the pointer names, and each
  // item's proposal by the hash of its text.
  EXPECT_EQ(modelo.asamblea()->id, ayllu.almacen.actual().value());
  EXPECT_EQ(modelo.puntos()[0],
            (FilaPunto{.clave = "1",
                       .titulo = "Faena",
                       .propuesta = std::string(prueba::kFaena),
                       .hash_propuesta = format::cable::hash(base::as_bytes(prueba::kFaena)),
                       .se_vota = true,
                       .tiene_propuesta = true,
                       .propios = {{.alias = "ana"}, {.alias = "beto"}, {.alias = "ceci"}}}));
  EXPECT_FALSE(modelo.puntos()[3].hash_propuesta);
  EXPECT_EQ(modelo.acta(), nullptr);
  EXPECT_EQ(modelo.puntos()[1].propuesta, prueba::kCuota);
  EXPECT_TRUE(modelo.puntos()[1].secreta);
  EXPECT_EQ(modelo.puntos()[1].estado_dicho(), "0 sobres cerrados");
  EXPECT_EQ(modelo.puntos()[2].estado_dicho(), "informa, no se vota");
  EXPECT_EQ(modelo.puntos()[3].estado_dicho(), "sin propuesta todavía");
  EXPECT_FALSE(modelo.puntos()[3].tiene_propuesta);
  EXPECT_FALSE(modelo.hay_acta());
  EXPECT_TRUE(modelo.hay_libro());
  EXPECT_TRUE(modelo.libro_verde());
  EXPECT_TRUE(modelo.actas().empty());
}

TEST(CargarDe, CallFieldsEdgeCases) {
  // A convener outside the roll, an issue time after the start, a proposal body that is
  // not UTF-8 and one that is missing.
  Ayllu ayllu;
  ayllu.constituir();
  auto llamada = ayllu.llamada();
  const auto ajeno = kelmo_core::Keypair::from_seed(prueba::lleno(0x33));
  llamada.convocante = ajeno.identity_id();
  llamada.convocada = llamada.inicia + 5;
  ayllu.convocar(llamada);
  auto asamblea = ayllu.asamblea();
  asamblea.deliberaciones[0].propuesta = *ayllu.almacen.cas_guardar(base::as_bytes("\xc3("));
  asamblea.deliberaciones[1].propuesta = format::cable::hash(base::as_bytes("no está"));
  ayllu.guardar(asamblea);

  const Modelo modelo = cargar_ayllu(ayllu);
  EXPECT_EQ(modelo.asamblea()->convocante, hex12(ajeno.identity_id().bytes()));
  EXPECT_EQ(modelo.asamblea()->antelacion_segundos, 0u);
  EXPECT_EQ(modelo.asamblea()->antelacion, "0 min");
  EXPECT_EQ(modelo.puntos()[0].propuesta, "");
  EXPECT_TRUE(modelo.puntos()[0].tiene_propuesta);
  EXPECT_EQ(modelo.puntos()[1].propuesta, "");
}

TEST(CargarDe, BrokenPointerOrAssemblyStillLoadsTheBook) {
  for (std::string_view actual :
       {"", "zz", "0000000000000000000000000000000000000000000000000000000000000000"}) {
    Ayllu ayllu;
    ayllu.preparar();
    prueba::escribir(ayllu.path() / "actual", base::as_bytes(actual));
    const Modelo modelo = cargar_ayllu(ayllu);
    EXPECT_TRUE(modelo.hay_ayllu());
    EXPECT_FALSE(modelo.hay_asamblea()) << actual;
    EXPECT_TRUE(modelo.puntos().empty());
    EXPECT_EQ(modelo.asamblea(), nullptr);
    EXPECT_TRUE(modelo.hay_libro());
    EXPECT_TRUE(modelo.libro_verde());
  }
}

TEST(CargarDe, VotesAttendanceAndTheUsersOwnBallots) {
  Ayllu ayllu;
  ayllu.preparar();
  ayllu.asisten({0, 1, 0});  // ana twice: one attendee
  ayllu.vota(0, Sentido::AFavor);
  ayllu.vota(1, Sentido::EnContra);
  ayllu.vota(2, Sentido::AFavor);  // ceci is absent: not counted
  ayllu.deposita(0, Sentido::AFavor, false);
  ayllu.deposita(1, Sentido::EnContra, false);
  ayllu.deposita(2, Sentido::EnContra, false);

  Modelo modelo = cargar_ayllu(ayllu);
  EXPECT_EQ(modelo.asamblea()->presentes, 2u);
  EXPECT_TRUE(modelo.miembros()[0].presente);
  EXPECT_TRUE(modelo.miembros()[1].presente);
  EXPECT_FALSE(modelo.miembros()[2].presente);
  EXPECT_TRUE(modelo.yo_presente());
  EXPECT_EQ(modelo.puntos()[0].estado_dicho(), "1 a favor · 1 en contra · 0 abstenciones");
  EXPECT_EQ(modelo.puntos()[0].sin_contar, 1u);
  EXPECT_EQ(modelo.puntos()[1].estado_dicho(), "3 sobres cerrados");
  EXPECT_TRUE(mio(modelo, 0).ya_vote);
  EXPECT_TRUE(mio(modelo, 1).ya_vote);

  Ayllu otro;
  otro.preparar();
  otro.asisten({0, 1});
  otro.deposita(0, Sentido::AFavor, true);
  otro.deposita(1, Sentido::EnContra, false);
  otro.deposita(2, Sentido::AFavor, false);
  modelo = cargar_ayllu(otro);
  EXPECT_EQ(modelo.puntos()[1].estado_dicho(), "1 a favor · 0 en contra · 0 abstenciones");
  EXPECT_EQ(modelo.puntos()[1].sin_contar, 2u);
  // ana's envelope is open, beto's is not; a vote changed afterwards stands closed.
  EXPECT_TRUE(mio(modelo, 1).sobre_abierto);
  EXPECT_FALSE(mio(cargar_ayllu(otro, "beto"), 1).sobre_abierto);
  EXPECT_FALSE(mio(cargar_ayllu(ayllu), 1).sobre_abierto);
  otro.deposita(0, Sentido::EnContra, false);
  EXPECT_FALSE(mio(cargar_ayllu(otro), 1).sobre_abierto);

  // ceci voted on both items; an alias without a seed has no ballots at all.
  modelo = cargar_ayllu(ayllu, "ceci");
  EXPECT_TRUE(mio(modelo, 0).ya_vote && mio(modelo, 1).ya_vote);
  modelo = cargar_ayllu(ayllu, "nadie");
  EXPECT_EQ(modelo.yo(), "nadie");
  EXPECT_FALSE(mio(modelo, 0).ya_vote || mio(modelo, 1).ya_vote);
  EXPECT_EQ(modelo.miembros().size(), 3u);
}

TEST(CargarDe, MinutesTheirSignaturesAndResults) {
  Ayllu ayllu;
  ayllu.preparar();
  ayllu.asisten({0, 1});
  ayllu.vota(0, Sentido::AFavor);
  ayllu.vota(1, Sentido::AFavor);
  const auto acta = ayllu.cierra({1});

  Modelo modelo = cargar_ayllu(ayllu);
  EXPECT_TRUE(modelo.hay_acta());
  EXPECT_EQ(modelo.acta()->sello, acta.cuerpo.sello());
  EXPECT_EQ(modelo.acta()->firmantes, 1u);
  EXPECT_FALSE(modelo.acta()->acta_con_umbral);
  EXPECT_FALSE(modelo.miembros()[0].firmo);
  EXPECT_TRUE(modelo.miembros()[1].firmo);
  EXPECT_FALSE(modelo.yo_firme_acta());
  EXPECT_EQ(modelo.resultados(), (std::vector<FilaResultado>{{"1", "Faena", 2, 0, 0, true},
                                                             {"2", "Cuota", 0, 0, 0, false}}));
  EXPECT_FALSE(modelo.acta_asentada());

  ayllu.cierra({1, 0});
  modelo = cargar_ayllu(ayllu);
  EXPECT_EQ(modelo.acta()->firmantes, 2u);
  EXPECT_TRUE(modelo.acta()->acta_con_umbral);
  EXPECT_TRUE(modelo.yo_firme_acta());

  // Undecodable minutes are no minutes.
  prueba::escribir(ayllu.path() / "actas" / ormelan_store::hex(*ayllu.almacen.actual()),
                   base::as_bytes("x"));
  modelo = cargar_ayllu(ayllu);
  EXPECT_FALSE(modelo.hay_acta());
  EXPECT_EQ(modelo.acta(), nullptr);
  EXPECT_TRUE(modelo.resultados().empty());
  EXPECT_FALSE(modelo.miembros()[1].firmo);
}

// A book with the current minutes entered by ana, plus `extra` more acts of other minutes.
void asentar_en_libro(const Ayllu& ayllu, const ormelan_core::ActaAsamblea& acta, size_t extra,
                      marlit_core::Registro& libro) {
  ASSERT_TRUE(ormelan_libro::asentar_acta(libro, ayllu.funcionario(0), acta, ayllu.constitucion, {},
                                          prueba::kInicia + 8000));
  for (size_t i = 0; i < extra; ++i) {
    auto otra = acta;
    otra.cuerpo.cerrada += i + 1;
    otra = ormelan_core::ActaAsamblea::sellar(otra.cuerpo, std::span(ayllu.pares).first(2));
    ASSERT_TRUE(ormelan_libro::asentar_acta(libro, ayllu.funcionario(1), otra, ayllu.constitucion,
                                            {}, prueba::kInicia + 8000 + i));
  }
}

TEST(CargarDe, GreenBookListsItsActsWithTokensFromTheCoveringHead) {
  Ayllu ayllu;
  ayllu.preparar();
  ayllu.asisten({0, 1});
  const auto acta = ayllu.cierra({0, 1});
  auto libro = ayllu.libro();
  const uint64_t apertura = libro.log.entradas.size();  // the handover and three delegations
  ASSERT_EQ(apertura, 4u);
  asentar_en_libro(ayllu, acta, 3, libro);  // acts 4 to 7
  ayllu.guardar(libro);

  // No witness file: green, acts listed, no tokens; the witness their entries anchored them in
  // is told lost.
  Modelo modelo = cargar_ayllu(ayllu);
  EXPECT_TRUE(modelo.libro_verde());
  EXPECT_FALSE(modelo.libro()->hay_testigos);
  EXPECT_EQ(modelo.libro()->testigo_ausente, Libro::Ausencia::Perdido);
  EXPECT_EQ(modelo.libro()->altura, 8u);
  EXPECT_EQ(modelo.libro()->actas_asentadas, 4u);
  ASSERT_EQ(modelo.actas().size(), 4u);
  for (uint64_t i = 0; i < 4; ++i)
    EXPECT_EQ(modelo.actas()[i], (FilaActa{"acta-asamblea", std::nullopt, apertura + i}));
  EXPECT_EQ(modelo.actas().back().numero, 7u);
  EXPECT_TRUE(modelo.acta_asentada());
  EXPECT_EQ(modelo.rotura(), nullptr);

  // Garbage in the witness file reads as no heads, and the book screen is told which file
  // is damaged and how to set it aside.
  prueba::escribir(ayllu.path() / "testigo.pc", base::as_bytes("\x05garbage"));
  Modelo danado = cargar_ayllu(ayllu);
  ASSERT_TRUE(danado.testigo_danado());
  EXPECT_EQ(danado.testigo_danado()->texto,
            "El testigo local (testigo.pc) está dañado: termina antes de tiempo. "
            "No se asienta ninguna acta más hasta apartarlo, guardado con la fecha y sin "
            "borrarse, con la orden");
  EXPECT_EQ(danado.testigo_danado()->orden, "ormelan testigo apartar");
  // Damaged, the file is told as such rather than as lost.
  EXPECT_EQ(danado.libro()->testigo_ausente, Libro::Ausencia::Ninguna);
  std::get<Libro>(std::get<Leido>(danado.leido).libro).testigo_danado.reset();
  std::get<Libro>(std::get<Leido>(danado.leido).libro).testigo_ausente = Libro::Ausencia::Perdido;
  EXPECT_EQ(danado, modelo);
  // A head changed inside the file, which still decodes, is damage too: never a file without
  // heads, nor acts that no head covers.
  const tipos::Cabeza cubre = libro.anclar(100);
  ayllu.testigos(std::vector{cubre});
  ASSERT_TRUE(prueba::cambiar_un_byte(ayllu.path() / "testigo.pc", cubre.firma));
  danado = cargar_ayllu(ayllu);
  ASSERT_TRUE(danado.testigo_danado());
  EXPECT_EQ(danado.testigo_danado()->texto,
            "El testigo local (testigo.pc) está dañado: guarda una cabeza que no lleva una firma "
            "válida de su llave: se cambió o se dañó. No se asienta ninguna acta más hasta "
            "apartarlo, guardado con la fecha y sin borrarse, con la orden");
  // Damaged, the file is told as such rather than as lost.
  EXPECT_EQ(danado.libro()->testigo_ausente, Libro::Ausencia::Ninguna);
  std::get<Libro>(std::get<Leido>(danado.leido).libro).testigo_danado.reset();
  std::get<Libro>(std::get<Leido>(danado.leido).libro).testigo_ausente = Libro::Ausencia::Perdido;
  EXPECT_EQ(danado, modelo);
  // A missing one is no damage.
  std::filesystem::remove(ayllu.path() / "testigo.pc");
  EXPECT_EQ(cargar_ayllu(ayllu), modelo);

  // Heads over 5 entries and over 7 twice (the later one covers).
  marlit_core::Registro corto = libro;
  corto.log.entradas.resize(5);
  marlit_core::Registro siete = libro;
  siete.log.entradas.resize(7);
  const std::vector<tipos::Cabeza> cabezas = {corto.anclar(100), siete.anclar(200),
                                              siete.anclar(300)};
  ayllu.testigos(cabezas);

  modelo = cargar_ayllu(ayllu);
  EXPECT_TRUE(modelo.libro()->hay_testigos);
  EXPECT_TRUE(modelo.libro_verde());
  ASSERT_EQ(modelo.actas().size(), 4u);
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(modelo.actas()[i].token) << i;
    const auto constancia = constancia_de(modelo.actas()[i]);
    EXPECT_EQ(constancia.seq, apertura + i);
    EXPECT_EQ(constancia.cabeza, cabezas[2]);
    marlit_core::verify::Testigo testigo;
    for (const auto& cabeza : cabezas) testigo.observar(cabeza);
    EXPECT_TRUE(std::holds_alternative<marlit_core::verify::Verde>(
        marlit_core::verify::verificar_constancia(constancia, libro.par.public_key(), testigo)));
  }
  EXPECT_EQ(modelo.actas()[3].token, std::nullopt);  // entry 7 is past every head
}

// The way on from a red book: enter nothing more, mend the file, and check the certificates
// already given.
constexpr std::string_view kConstanciasValen =
    "Las constancias ya entregadas siguen valiendo: se comprueban con la llave del libro y el "
    "archivo de sus cabezas, con la orden";
constexpr std::string_view kRojoOrden =
    "ormelan verificar <constancia> --autoridad <llave del libro> --testigo <archivo de cabezas>";

TEST(CargarDe, RedBookAtItsFirstActListsNoneYetKnowsTheMinutesAreEntered) {
  Ayllu ayllu;
  ayllu.preparar();
  ayllu.asisten({0, 1});
  const auto acta = ayllu.cierra({0, 1});
  auto libro = ayllu.libro();
  // Entered by a key no delegation names.
  const auto extrano = *marlit_core::par_desde_semilla_estandar(prueba::lleno(0x66));
  ASSERT_TRUE(ormelan_libro::asentar_acta(libro, extrano, acta, ayllu.constitucion, {}, 5));
  ayllu.guardar(libro);
  ayllu.testigos(std::vector{libro.anclar(6)});

  const Modelo modelo = cargar_ayllu(ayllu);
  EXPECT_TRUE(modelo.hay_libro());
  EXPECT_FALSE(modelo.libro_verde());
  EXPECT_EQ(modelo.libro_rojo(), "ActoSinDelegacion { seq: 4 }");
  ASSERT_TRUE(modelo.rotura());
  // One short sentence first, what happened and what to do; the detail after it.
  EXPECT_EQ(modelo.rotura()->aviso.breve,
            "El libro no verifica desde la entrada nº 4, y ninguna copia lo arregla: no abras "
            "otro libro encima.");
  EXPECT_EQ(modelo.rotura()->aviso.texto,
            "En libro.estado, su cadena se rompe en la entrada nº 4, que la asentó una llave que "
            "ninguna delegación del libro autoriza. Antes de ella no hay actas. No se asienta "
            "ninguna acta más en él: el testigo local lo vio ya con esa entrada el 1970-01-01 "
            "00:00 UTC. " +
                std::string(kConstanciasValen));
  EXPECT_EQ(modelo.rotura()->aviso.orden, kRojoOrden);
  EXPECT_TRUE(modelo.actas().empty());
  EXPECT_EQ(modelo.libro()->actas_asentadas, 0u);
  EXPECT_TRUE(modelo.actas().empty());
  EXPECT_EQ(modelo.libro()->altura, 5u);
  EXPECT_TRUE(modelo.libro()->hay_testigos);
  // The minutes are in the book, in the very entry where its chain breaks.
  EXPECT_TRUE(modelo.acta_asentada());
  EXPECT_EQ(modelo.acta()->entrada_del_acta, 4u);
  EXPECT_EQ(modelo.rotura()->entrada, 4u);
  EXPECT_EQ(modelo.rotura()->dicha,
            "su cadena se rompe en la entrada nº 4, que la asentó una llave que ninguna "
            "delegación del libro autoriza");
}

TEST(CargarDe, UnreadableBookStateLeavesEveryBookFieldEmpty) {
  for (std::string_view estado : {"", "basura"}) {
    Ayllu ayllu;
    ayllu.preparar();
    prueba::escribir(ayllu.path() / "libro.estado", base::as_bytes(estado));
    const Modelo modelo = cargar_ayllu(ayllu);
    EXPECT_TRUE(modelo.hay_asamblea());
    EXPECT_FALSE(modelo.hay_libro());
    EXPECT_FALSE(modelo.libro_verde());
    EXPECT_EQ(modelo.libro(), nullptr);
    EXPECT_TRUE(modelo.libro_danado());
  }
  // A state whose seed is not the chain key's.
  Ayllu ayllu;
  ayllu.preparar();
  ASSERT_TRUE(ayllu.almacen.guardar_libro(prueba::lleno(8), ayllu.libro()));
  EXPECT_FALSE(cargar_ayllu(ayllu).hay_libro());
  // With the witness's heads, the copy that serves is one that reaches as far as they saw it.
  Ayllu visto;
  visto.preparar();
  visto.testigos(std::vector{visto.libro().anclar(prueba::kInicia + 9000)});
  prueba::escribir(visto.path() / "libro.estado", base::as_bytes("basura"));
  const Modelo danado = cargar_ayllu(visto);
  ASSERT_TRUE(danado.libro_danado());
  EXPECT_EQ(danado.libro_danado()->texto,
            "El libro del ayllu (libro.estado) está dañado: termina antes de tiempo. No abras "
            "otro libro encima: recupera ese archivo de una copia que llegue a la entrada nº 3, "
            "hasta donde el testigo local lo vio el 2025-12-16 15:31 UTC.");
}

// `n` more acts of other minutes entered by beto at `t`, `t` + 1, …
void mas_actas(const Ayllu& ayllu, const ormelan_core::ActaAsamblea& acta, size_t n, uint64_t t,
               marlit_core::Registro& libro) {
  for (size_t i = 0; i < n; ++i) {
    auto otra = acta;
    otra.cuerpo.cerrada = t + i;
    otra = ormelan_core::ActaAsamblea::sellar(otra.cuerpo, std::span(ayllu.pares).first(2));
    ASSERT_TRUE(ormelan_libro::asentar_acta(libro, ayllu.funcionario(1), otra, ayllu.constitucion,
                                            {}, t + i));
  }
}

// Two minutes entered, a head anchored after each, and then one byte of the last entry
// changed in `libro.estado`: the book is red from that entry on, and what was read before it
// stays: the first act, with the certificate of the head anchored before the break, which
// still verifies green; the notice names the file, the entry, why, and the way on.
TEST(CargarDe, RedBookKeepsTheActsBeforeTheBreak) {
  Ayllu ayllu;
  ayllu.preparar();
  ayllu.asisten({0, 1});
  const auto acta = ayllu.cierra({0, 1});
  auto libro = ayllu.libro();
  asentar_en_libro(ayllu, acta, 0, libro);  // act 4
  std::vector<tipos::Cabeza> cabezas = {libro.anclar(prueba::kInicia + 8000)};
  mas_actas(ayllu, acta, 1, prueba::kInicia + 9000, libro);  // act 5
  cabezas.push_back(libro.anclar(prueba::kInicia + 9000));
  ayllu.guardar(libro);
  ayllu.testigos(cabezas);
  ASSERT_TRUE(cargar_ayllu(ayllu).libro_verde());

  // One byte of the last entry's signature, found in the file's bytes, and nothing else.
  ASSERT_TRUE(
      prueba::cambiar_un_byte(ayllu.path() / "libro.estado", libro.log.entradas.back().firma));

  const Modelo modelo = cargar_ayllu(ayllu);
  EXPECT_TRUE(modelo.hay_libro());
  EXPECT_FALSE(modelo.libro_verde());
  EXPECT_EQ(modelo.libro_rojo(), "FirmaCadenaInvalida { seq: 5 }");
  ASSERT_TRUE(modelo.rotura());
  EXPECT_EQ(modelo.rotura()->aviso.breve,
            "El libro no verifica desde la entrada nº 5: recupera libro.estado de una copia; no "
            "abras otro libro encima.");
  EXPECT_EQ(modelo.rotura()->aviso.texto,
            "En libro.estado, su cadena se rompe en la entrada nº 5, que no lleva una firma "
            "válida de la llave del libro: se cambió después de asentarse, o su firma se dañó. "
            "El acta de antes verifica y sigue en la lista. No se asienta ninguna acta más en "
            "él; la copia que sirve llega a la entrada nº 5, hasta donde el testigo local lo vio "
            "el 2025-12-16 15:31 UTC. " +
                std::string(kConstanciasValen));
  EXPECT_EQ(modelo.rotura()->aviso.orden, kRojoOrden);
  EXPECT_EQ(modelo.rotura()->entrada, 5u);
  EXPECT_TRUE(modelo.rotura()->aviso.texto.find(modelo.rotura()->dicha) != std::string::npos);
  // The assembly in course's minutes, entered at 4, before the break.
  EXPECT_EQ(modelo.acta()->entrada_del_acta, 4u);
  EXPECT_EQ(modelo.libro()->altura, 6u);
  EXPECT_EQ(modelo.libro()->actas_asentadas, 1u);
  ASSERT_EQ(modelo.actas().size(), 1u);
  EXPECT_EQ(modelo.actas()[0].numero, 4u);
  EXPECT_EQ(modelo.actas()[0].tipo, "acta-asamblea");
  EXPECT_EQ(modelo.actas().back().numero, 4u);
  ASSERT_TRUE(modelo.actas()[0].token);
  const auto constancia = constancia_de(modelo.actas()[0]);
  EXPECT_EQ(constancia.cabeza, cabezas[0]);
  marlit_core::verify::Testigo testigo;
  for (const auto& cabeza : cabezas) testigo.observar(cabeza);
  EXPECT_TRUE(std::holds_alternative<marlit_core::verify::Verde>(
      marlit_core::verify::verificar_constancia(constancia, libro.par.public_key(), testigo)));
  EXPECT_TRUE(modelo.libro()->hay_testigos);
  EXPECT_TRUE(modelo.acta_asentada());
  EXPECT_FALSE(modelo.libro_danado());
}

// An assembly with presences and votes but no minutes, set aside by a later call: the load
// shows the call that took its place, as if it had never been, and nothing offers to close
// the one set aside.
TEST(CargarDe, AnAssemblySetAsideWithoutMinutesLeavesNoTrace) {
  const auto otra = [](const Ayllu& a) {
    auto llamada = a.llamada();
    llamada.convocada += 60;
    llamada.lugar = "Escuela";
    return llamada;
  };
  Ayllu ayllu;
  ayllu.preparar();
  ayllu.asisten({0, 1});
  ayllu.vota(0, Sentido::AFavor);
  const auto apartada = *ayllu.almacen.actual();
  const auto guardada =
      prueba::leer_bytes(ayllu.path() / "asambleas" / ormelan_store::hex(apartada));
  ayllu.convocar(otra(ayllu));
  ASSERT_NE(*ayllu.almacen.actual(), apartada);

  Ayllu sola;
  sola.constituir();
  sola.abrir_libro();
  sola.convocar(otra(sola));
  const Modelo modelo = cargar_ayllu(ayllu);
  EXPECT_EQ(modelo.asamblea()->lugar, "Escuela");
  EXPECT_EQ(modelo.asamblea()->presentes, 0u);
  EXPECT_FALSE(modelo.hay_acta());
  EXPECT_EQ(modelo, cargar_ayllu(sola));
  EXPECT_EQ(prueba::leer_bytes(ayllu.path() / "asambleas" / ormelan_store::hex(apartada)),
            guardada);
}

// The reload after an action takes the book up where the last load left it only when the
// folder's book begins with exactly that book; every other book, a book tampered with inside
// the part already verified above all, is verified whole. Either way the model is the one a
// whole load gives.
TEST(RecargarEn, ReplaysOnlyWhatTheBookGainedAndCatchesEveryOtherChange) {
  using Cabezas = std::vector<tipos::Cabeza>;
  struct Caso {
    const char* nombre;
    std::function<void(const Ayllu&, const ormelan_core::ActaAsamblea&, marlit_core::Registro&,
                       Cabezas&)>
        cambio;
    std::string rojo;  // how the red verdict begins; empty: green
    // A book shorter than what its witness saw, which verifies and is not green.
    bool corto = false;
  };
  constexpr uint64_t kT = prueba::kInicia + 9000;
  const Caso casos[] = {
      {"nothing changed", [](auto&, auto&, auto&, auto&) {}, ""},
      {"two acts more and a head over them",
       [](const Ayllu& a, const auto& acta, auto& libro, Cabezas& cabezas) {
         mas_actas(a, acta, 2, kT, libro);
         cabezas.push_back(libro.anclar(kT + 10));
       },
       ""},
      {"two acts more past every head",
       [](const Ayllu& a, const auto& acta, auto& libro, Cabezas&) {
         mas_actas(a, acta, 2, kT, libro);
       },
       ""},
      {"a byte changed in a verified entry",
       [](auto&, auto&, auto& libro, Cabezas&) { libro.log.entradas[5].carga[40] ^= 0x01; },
       "FirmaCadenaInvalida { seq: 5 }"},
      {"a byte changed in a verified entry, then one act more",
       [](const Ayllu& a, const auto& acta, auto& libro, Cabezas&) {
         libro.log.entradas[2].carga[40] ^= 0x01;
         mas_actas(a, acta, 1, kT, libro);
       },
       "FirmaCadenaInvalida { seq: 2 }"},
      {"a verified signature changed, then one act more",
       [](const Ayllu& a, const auto& acta, auto& libro, Cabezas&) {
         libro.log.entradas[6].firma[3] ^= 0x01;
         mas_actas(a, acta, 1, kT, libro);
       },
       "FirmaCadenaInvalida { seq: 6 }"},
      {"a shorter book than its witness saw",
       [](auto&, auto&, auto& libro, Cabezas&) { libro.log.entradas.resize(6); }, "", true},
      {"a shorter book with a head over it",
       [](auto&, auto&, auto& libro, Cabezas& cabezas) {
         libro.log.entradas.resize(6);
         cabezas = {libro.anclar(kT)};
       },
       ""},
      {"a head inside the verified part that dates its later acts",
       [](auto&, auto&, auto& libro, Cabezas& cabezas) {
         marlit_core::Registro corto = libro;
         corto.log.entradas.resize(5);
         cabezas.push_back(corto.anclar(kT + 100));
       },
       "Antedatacion { seq: 5"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    Ayllu ayllu;
    ayllu.preparar();
    ayllu.asisten({0, 1});
    const auto acta = ayllu.cierra({0, 1});
    auto libro = ayllu.libro();
    asentar_en_libro(ayllu, acta, 3, libro);  // acts 4 to 7
    Cabezas cabezas = {libro.anclar(prueba::kInicia + 8500)};
    ayllu.guardar(libro);
    ayllu.testigos(cabezas);
    const Modelo antes = cargar_en(ayllu.path(), Vista::Libro, std::nullopt);
    ASSERT_TRUE(antes.libro_verde()) << antes.libro_rojo();
    ASSERT_EQ(antes.actas().size(), 4u);

    caso.cambio(ayllu, acta, libro, cabezas);
    ayllu.guardar(libro);
    ayllu.testigos(cabezas);
    const Modelo despues =
        recargar_en(ayllu.path(), Vista::Libro, std::nullopt, antes.libro_guardado);
    EXPECT_EQ(despues.libro_verde(), caso.rojo.empty() && !caso.corto);
    EXPECT_EQ(despues.rotura() && despues.rotura()->quiebre == Quiebre::Corto, caso.corto);
    EXPECT_TRUE(despues.libro_rojo().starts_with(caso.rojo)) << despues.libro_rojo();
    EXPECT_EQ(despues, cargar_en(ayllu.path(), Vista::Libro, std::nullopt));
    // And once more, from what the reload kept.
    EXPECT_EQ(recargar_en(ayllu.path(), Vista::Libro, std::nullopt, despues.libro_guardado),
              despues);
  }
}

TEST(CargarEn, KeepsTheFolderArgument) {
  Ayllu ayllu;
  ayllu.preparar();
  const Modelo modelo = cargar_en(ayllu.path(), Vista::Asamblea, std::nullopt);
  EXPECT_EQ(modelo.ventana.carpeta, ayllu.path());
  Modelo sin_carpeta = modelo;
  sin_carpeta.ventana.carpeta.reset();
  EXPECT_EQ(cargar_de(ayllu.path(), Vista::Asamblea, std::nullopt), sin_carpeta);

  ASSERT_EQ(::setenv("ORMELAN_HOME", ayllu.path().c_str(), 1), 0);
  const Modelo por_defecto = cargar_en(std::nullopt, Vista::Asamblea, std::nullopt);
  ::unsetenv("ORMELAN_HOME");
  EXPECT_EQ(por_defecto.ventana.carpeta, std::nullopt);
  EXPECT_EQ(por_defecto, sin_carpeta);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_app::modelo
