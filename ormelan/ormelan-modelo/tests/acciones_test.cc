// The four assembly actions and the entry into the book over real folders: what each
// writes, each failure (the model's refusal, or the text of the step that failed), and that a
// failed action leaves every file as it was.
#include <ayllu_prueba/hostil.h>
#include <ayllu_prueba/patron.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <marlit_core/verify.h>
#include <ormelan_modelo/acciones.h>
#include <ormelan_modelo/modelo.h>
#include <ormelan_modelo/testigo.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <variant>

#include "ayllu.h"
#include "marcas.h"

namespace ormelan_app::modelo {
namespace AYLLU_ARCHIVO_PRUEBA {

using ayllu_prueba::con_dir;

namespace fs = std::filesystem;
namespace tipos = marlit_core::tipos;
using ormelan_core::Sentido;
using prueba::Ayllu;

using Preparar = std::function<void(Ayllu&)>;
using Accion = std::function<Hecho(const ormelan_store::Almacen&)>;

struct Caso {
  std::string_view nombre;
  Preparar preparar;
  // The model's refusal, its kind alone where its values are the folder's own (an assembly's
  // id), or the text of the step's error ("{dir}" stands for the folder).
  std::variant<std::string, Rechazo, Motivo> esperado;
};

// Every case fails as it says, with a text the screen shows as its notice and so holds no
// markup but a command's marks, and leaves every file of the folder as it was.
void fallan(std::span<const Caso> casos, const Preparar& base, const Accion& accion) {
  for (const Caso& caso : casos) {
    Ayllu ayllu;
    base(ayllu);
    caso.preparar(ayllu);
    const auto antes = ayllu.archivos();
    const Hecho hecho = accion(ayllu.almacen);
    ASSERT_FALSE(hecho) << caso.nombre;
    if (const auto* rechazo = std::get_if<Rechazo>(&caso.esperado))
      EXPECT_EQ(hecho.error(), ErrorAccion(*rechazo)) << caso.nombre;
    else if (const auto* motivo = std::get_if<Motivo>(&caso.esperado))
      EXPECT_EQ(
          hecho.error().rechazo() ? std::optional(hecho.error().rechazo()->motivo) : std::nullopt,
          *motivo)
          << caso.nombre << ": " << hecho.error();
    else
      EXPECT_EQ(hecho.error().display(),
                con_dir(std::get<std::string>(caso.esperado), ayllu.path()))
          << caso.nombre;
    EXPECT_TRUE(
        prueba::sin_marcas(hecho.error().display(), prueba::Ordenes::Entre_comillas_invertidas))
        << caso.nombre;
    EXPECT_EQ(ayllu.archivos(), antes) << caso.nombre;
  }
}

void escribir(const Ayllu& ayllu, const fs::path& relativo, std::string_view bytes) {
  prueba::escribir(ayllu.path() / relativo, base::as_bytes(bytes));
}

fs::path ruta_asamblea(const Ayllu& ayllu) {
  return fs::path("asambleas") / ormelan_store::hex(*ayllu.almacen.actual());
}
fs::path ruta_acta(const Ayllu& ayllu) {
  return fs::path("actas") / ormelan_store::hex(*ayllu.almacen.actual());
}

// The failures every action that reads the current assembly shares.
std::vector<Caso> sin_asamblea() {
  return {
      {"no pointer", [](Ayllu& a) { fs::remove(a.path() / "actual"); },
       "no hay asamblea en curso (convoca una)"},
      {"bad pointer", [](Ayllu& a) { escribir(a, "actual", "zz"); },
       "el puntero \u00abactual\u00bb esta corrupto"},
      // A pointer that is there is never "no assembly in course": that invites calling
      // another over it.
      {"pointer not UTF-8", [](Ayllu& a) { escribir(a, "actual", "\xff"); },
       "el puntero \u00abactual\u00bb esta corrupto"},
      {"pointer a pipe",
       [](Ayllu& a) { ayllu_prueba::plantar(a.path() / "actual", ayllu_prueba::Hostil::Fifo); },
       "{dir}/actual: no es un archivo regular"},
      {"lock file is a folder", [](Ayllu& a) { fs::create_directory(a.path() / ".cerrojo"); },
       "{dir}/.cerrojo: Is a directory"},
      {"no assembly file", [](Ayllu& a) { fs::remove(a.path() / ruta_asamblea(a)); },
       "no hay asamblea en {dir}/asambleas/"},
      {"garbage assembly", [](Ayllu& a) { escribir(a, ruta_asamblea(a), "x"); },
       "asamblea corrupto"},
  };
}

// A roll that cannot be used, as every action refuses by it: cut short, or holding a key that
// is no member's.
const std::string kPadronCorto =
    "El padrón del ayllu (padron.pad) está dañado: termina antes de tiempo. Recupera ese archivo "
    "de una copia.";
const std::string kPadronAjeno =
    "El padrón del ayllu (padron.pad) está dañado: guarda una llave que no es la de ningún "
    "miembro de la constitución. Recupera ese archivo de una copia.";

std::vector<Caso> sin_semilla() {
  return {
      {"unknown alias", [](Ayllu& a) { fs::remove(a.path() / "claves" / "ana.seed"); },
       "no conozco a \u00abana\u00bb (no hay claves/ana.seed)"},
      {"short seed", [](Ayllu& a) { escribir(a, "claves/ana.seed", "corta"); },
       "la semilla de \u00abana\u00bb (claves/ana.seed) no mide 32 bytes"},
  };
}

// The missing assembly file's text names the file: the cases above end in the folder.
void completar_ruta(std::vector<Caso>& casos, const Ayllu& molde) {
  for (Caso& caso : casos)
    if (auto* texto = std::get_if<std::string>(&caso.esperado);
        texto && texto->ends_with("asambleas/"))
      *texto += ormelan_store::hex(*molde.almacen.actual());
}

std::vector<Caso> comunes(bool con_semilla) {
  Ayllu molde;
  molde.preparar();
  std::vector<Caso> casos = sin_asamblea();
  completar_ruta(casos, molde);
  if (con_semilla)
    for (Caso& caso : sin_semilla()) casos.push_back(std::move(caso));
  return casos;
}

const Preparar kPreparado = [](Ayllu& a) { a.preparar(); };

TEST(Asistir, SignsPresenceEveryTime) {
  Ayllu ayllu;
  ayllu.preparar();
  ASSERT_TRUE(asistir(ayllu.almacen, "ana"));
  ASSERT_TRUE(asistir(ayllu.almacen, "ana"));
  const auto asamblea = ayllu.asamblea();
  EXPECT_EQ(asamblea.presencias.signatures.size(), 2u);
  EXPECT_EQ(asamblea.asistentes(ayllu.constitucion.miembros),
            std::vector<kelmo_core::IdentityId>{ayllu.id(0)});
}

TEST(Asistir, FailuresWriteNothing) {
  fallan(comunes(true), kPreparado,
         [](const ormelan_store::Almacen& c) { return asistir(c, "ana"); });
}

// The tally counts a member's first ballot alone: a second one is refused, and nothing is
// written.
TEST(Votar, OpenBallotAppendsTheSignedVoteOnce) {
  Ayllu ayllu;
  ayllu.preparar();
  ASSERT_TRUE(votar(ayllu.almacen, "beto", "1", 1));
  const auto antes = ayllu.archivos();
  const Hecho otra_vez = votar(ayllu.almacen, "beto", "1", 2);
  ASSERT_FALSE(otra_vez);
  EXPECT_EQ(otra_vez.error(),
            ErrorAccion(Rechazo{.motivo = Motivo::YaVotoAMano, .clave = "1", .valor = 1}));
  EXPECT_EQ(ayllu.archivos(), antes);
  const auto asamblea = ayllu.asamblea();
  const auto& abierta =
      std::get<ormelan_core::voto::Abierta>(asamblea.deliberaciones[0].votacion.urna);
  ASSERT_EQ(abierta.sufragios.size(), 1u);
  EXPECT_EQ(abierta.sufragios[0].votante, ayllu.id(1));
  EXPECT_EQ(abierta.sufragios[0].sentido, Sentido::EnContra);
  EXPECT_TRUE(abierta.sufragios[0].valido(asamblea.deliberaciones[0].propuesta));
  EXPECT_FALSE(fs::exists(ayllu.path() / "secretos"));
}

TEST(Votar, SecretBallotKeepsTheOpeningOnThisComputer) {
  Ayllu ayllu;
  ayllu.preparar();
  int llamadas = 0;
  const FuenteAleatoria fija = [&](std::span<uint8_t> out) -> std::expected<void, std::error_code> {
    std::fill(out.begin(), out.end(), static_cast<uint8_t>(0xa0 + llamadas++));
    return {};
  };
  ASSERT_TRUE(votar(ayllu.almacen, "ceci", "2", 0, fija));
  ASSERT_TRUE(votar(ayllu.almacen, "ceci", "2", 1, fija));

  // The ballot holds both envelopes, and each has its own file named by its commitment,
  // holding its nonce and choice, for the owner alone.
  const auto asamblea = ayllu.asamblea();
  const auto& d = asamblea.deliberaciones[1];
  const auto& secreta = std::get<ormelan_core::voto::Secreta>(d.votacion.urna);
  ASSERT_EQ(secreta.compromisos.size(), 2u);
  EXPECT_EQ(secreta.compromisos[1],
            ormelan_core::Compromiso::depositar(ayllu.pares[2], d.propuesta, Sentido::EnContra,
                                                prueba::lleno(0xa1)));
  const auto id = *ayllu.almacen.actual();
  const std::string hex12 = ormelan_store::hex(id).substr(0, 12);
  for (uint8_t i = 0; i < 2; ++i) {
    const fs::path sobre =
        ayllu.path() / "secretos" /
        (hex12 + "-2-ceci-" + ormelan_store::hex(secreta.compromisos[i].compromiso));
    base::Bytes esperado(32, static_cast<uint8_t>(0xa0 + i));
    esperado.push_back(static_cast<uint8_t>(i + 1));
    EXPECT_EQ(prueba::leer_bytes(sobre), esperado) << int{i};
    struct stat estado {};
    ASSERT_EQ(::stat(sobre.c_str(), &estado), 0);
    EXPECT_EQ(estado.st_mode & 0777, 0600u);
  }
  EXPECT_EQ(nombre_sobre(id, "2", "ceci", secreta.compromisos[0].compromiso),
            hex12 + "-2-ceci-" + ormelan_store::hex(secreta.compromisos[0].compromiso));
  EXPECT_TRUE(secreta.aperturas.empty());
}

TEST(Votar, FailuresWriteNothing) {
  std::vector<Caso> casos = comunes(true);
  casos.push_back({"no deliberation", [](Ayllu&) {},
                   Rechazo{.motivo = Motivo::SinPropuestaTodavia, .clave = "4"}});
  fallan(casos, kPreparado,
         [](const ormelan_store::Almacen& c) { return votar(c, "ana", "4", 0); });

  const FuenteAleatoria rota = [](std::span<uint8_t>) -> std::expected<void, std::error_code> {
    return std::unexpected(std::make_error_code(std::errc::function_not_supported));
  };
  const std::vector<Caso> secretas = {
      {"random source", [](Ayllu&) {}, "Function not implemented"},
  };
  fallan(secretas, kPreparado,
         [&](const ormelan_store::Almacen& c) { return votar(c, "ana", "2", 0, rota); });

  const std::vector<Caso> sobre = {
      {"envelope folder is a file", [](Ayllu& a) { escribir(a, "secretos", ""); },
       "{dir}/secretos: Not a directory"},
  };
  fallan(sobre, kPreparado,
         [](const ormelan_store::Almacen& c) { return votar(c, "ana", "2", 0); });
  fallan(std::vector<Caso>{{"no such direction", [](Ayllu&) {},
                            Rechazo{.motivo = Motivo::SinSentido, .valor = 3}}},
         kPreparado, [](const ormelan_store::Almacen& c) { return votar(c, "ana", "1", 3); });
}

TEST(Cerrar, WritesUnsignedMinutesOnceAndNeverReplacesThem) {
  Ayllu ayllu;
  ayllu.constituir();
  ayllu.abrir_libro();
  auto llamada = ayllu.llamada();
  llamada.inicia = llamada.convocada + 1;  // a short notice is still a call
  ayllu.convocar(llamada);
  ayllu.asisten({0, 2});
  const uint64_t antes = ahora();
  ASSERT_TRUE(cerrar(ayllu.almacen, 0));
  const auto acta = *ayllu.almacen.acta(*ayllu.almacen.actual());
  EXPECT_TRUE(acta.firmas.signatures.empty());
  EXPECT_EQ(acta.cuerpo.convocatoria, *ayllu.almacen.actual());
  EXPECT_EQ(acta.cuerpo.asistentes, (std::vector{ayllu.id(0), ayllu.id(2)}));
  EXPECT_GE(acta.cuerpo.cerrada, antes);
  EXPECT_LE(acta.cuerpo.cerrada, ahora());

  // Signed minutes stay as they are, and so do minutes that do not decode.
  ASSERT_TRUE(firmar(ayllu.almacen, "ana"));
  const auto firmadas = ayllu.archivos();
  const Hecho otra_vez = cerrar(ayllu.almacen, 0);
  ASSERT_FALSE(otra_vez);
  EXPECT_EQ(otra_vez.error(), ErrorAccion(Rechazo{Motivo::YaTieneActa}));
  EXPECT_EQ(ayllu.archivos(), firmadas);
  escribir(ayllu, ruta_acta(ayllu), "x");
  EXPECT_FALSE(cerrar(ayllu.almacen, 0));
  EXPECT_EQ(prueba::leer_bytes(ayllu.path() / ruta_acta(ayllu)), base::Bytes{'x'});
}

// Once the minutes exist, whether or not they decode, the assembly takes no presence, no
// ballot and no opening: each is refused with its text and writes nothing.
TEST(Cerrada, RefusesPresenceBallotsAndOpenings) {
  const Preparar con_sobre = [](Ayllu& a) {
    a.preparar();
    ASSERT_TRUE(votar(a.almacen, "ana", "2", 1));
    a.asisten({0, 1});
  };
  const auto cerrada = [](Motivo motivo) {
    return std::vector<Caso>{
        {"minutes", [](Ayllu& a) { a.cierra({}); }, Rechazo{motivo}},
        {"signed minutes",
         [](Ayllu& a) {
           a.cierra({});
           ASSERT_TRUE(firmar(a.almacen, "beto"));
         },
         Rechazo{motivo}},
        {"minutes that do not decode", [](Ayllu& a) { escribir(a, ruta_acta(a), "x"); },
         Rechazo{motivo}},
    };
  };
  fallan(cerrada(Motivo::CerradaPresencia), con_sobre,
         [](const ormelan_store::Almacen& c) { return asistir(c, "ceci"); });
  fallan(cerrada(Motivo::CerradaVoto), con_sobre,
         [](const ormelan_store::Almacen& c) { return votar(c, "beto", "1", 0); });
  fallan(cerrada(Motivo::CerradaVoto), con_sobre,
         [](const ormelan_store::Almacen& c) { return votar(c, "beto", "2", 0); });
  fallan(cerrada(Motivo::CerradaApertura), con_sobre,
         [](const ormelan_store::Almacen& c) { return abrir_sobre(c, "ana", "2"); });
  // Before the close the same opening goes through.
  Ayllu abierta;
  con_sobre(abierta);
  EXPECT_TRUE(abrir_sobre(abierta.almacen, "ana", "2"));
}

TEST(Cerrar, FailuresWriteNothing) {
  std::vector<Caso> casos = comunes(false);
  const auto presentes = [](Ayllu& a) { a.asisten({0, 1}); };
  const std::vector<Caso> propios = {
      {"no constitution",
       [&](Ayllu& a) {
         presentes(a);
         fs::remove(a.path() / "constitucion.acta");
       },
       "no hay constitucion en {dir}/constitucion.acta"},
      {"garbage roll",
       [&](Ayllu& a) {
         presentes(a);
         escribir(a, "padron.pad", "\xff");
       },
       kPadronCorto},
      {"no quorum", [](Ayllu& a) { a.asisten({1}); }, "sin quorum: asistieron 1, hacen falta 2"},
      {"minutes exist",
       [&](Ayllu& a) {
         presentes(a);
         a.cierra({});
       },
       Rechazo{Motivo::YaTieneActa}},
      // The minutes folder cannot be looked into: that is no minutes at all.
      {"minutes folder a link to itself",
       [&](Ayllu& a) {
         presentes(a);
         fs::remove_all(a.path() / "actas");
         fs::create_symlink("actas", a.path() / "actas");
       },
       "{dir}/actas: Too many levels of symbolic links"},
  };
  casos.insert(casos.end(), propios.begin(), propios.end());
  fallan(casos, kPreparado, [](const ormelan_store::Almacen& c) { return cerrar(c, 0); });
  const std::vector<Caso> antelacion = {
      {"long notice required", presentes,
       "se convoco con 90061 s de antelacion; la costumbre exige 100000 s"},
  };
  fallan(antelacion, kPreparado, [](const ormelan_store::Almacen& c) { return cerrar(c, 100000); });
}

// A member signs once: a second signature would count for nothing.
TEST(Firmar, AddsTheMembersSignatureOnce) {
  Ayllu ayllu;
  ayllu.preparar();
  ayllu.asisten({0, 1});
  ayllu.cierra({});
  ASSERT_TRUE(firmar(ayllu.almacen, "beto"));
  const auto antes = ayllu.archivos();
  const Hecho otra_vez = firmar(ayllu.almacen, "beto");
  ASSERT_FALSE(otra_vez);
  EXPECT_EQ(otra_vez.error(), ErrorAccion(Rechazo{.motivo = Motivo::YaFirmo,
                                                  .alias = "beto",
                                                  .asamblea = *ayllu.almacen.actual(),
                                                  .valor = 1,
                                                  .limite = 2}));
  EXPECT_EQ(ayllu.archivos(), antes);
  const auto acta = *ayllu.almacen.acta(*ayllu.almacen.actual());
  EXPECT_EQ(acta.firmas.signatures.size(), 1u);
  EXPECT_EQ(acta.firmantes_validos(ayllu.constitucion.miembros), 1u);
}

TEST(Firmar, FailuresWriteNothing) {
  const auto cerrada = [](Ayllu& a) {
    a.preparar();
    a.asisten({0, 1});
    a.cierra({});
  };
  std::vector<Caso> casos = {
      {"no pointer", [](Ayllu& a) { fs::remove(a.path() / "actual"); },
       "no hay asamblea en curso (convoca una)"},
      {"bad pointer", [](Ayllu& a) { escribir(a, "actual", "zz"); },
       "el puntero \u00abactual\u00bb esta corrupto"},
      {"no minutes", [](Ayllu& a) { fs::remove(a.path() / ruta_acta(a)); },
       Rechazo{Motivo::SinActaQueFirmar}},
      {"garbage minutes", [](Ayllu& a) { escribir(a, ruta_acta(a), "x"); },
       Rechazo{Motivo::SinActaQueFirmar}},
      // Minutes in the book stay as they were entered, from the window as from the command.
      {"minutes already in the book",
       [](Ayllu& a) {
         a.cierra({1, 2});
         ASSERT_TRUE(asentar(a.almacen, "beto"));
       },
       Motivo::ActaEnElLibro},
      // In the entry where the book's chain breaks they are told so, as the screens tell them.
      {"minutes in the entry that breaks the book",
       [](Ayllu& a) {
         a.cierra({1, 2});
         ASSERT_TRUE(asentar(a.almacen, "beto"));
         ASSERT_TRUE(prueba::cambiar_un_byte(a.path() / "libro.estado",
                                             a.libro().log.entradas.back().firma));
       },
       Motivo::ActaEnLibroRoto},
  };
  for (Caso& caso : sin_semilla()) casos.push_back(std::move(caso));
  fallan(casos, cerrada, [](const ormelan_store::Almacen& c) { return firmar(c, "ana"); });
}

// A second assembly in the same folder, closed and signed by two members.
void segunda_asamblea(Ayllu& ayllu) {
  auto llamada = ayllu.llamada();
  llamada.lugar = "Escuela";
  ayllu.convocar(llamada);
  ayllu.asisten({1, 2});
  ayllu.cierra({1, 2});
}

void lista_para_asentar(Ayllu& ayllu) {
  ayllu.preparar();
  ayllu.asisten({0, 1});
  ayllu.cierra({0, 1});
}

TEST(Asentar, EntersTheMinutesAndGrowsTheWitnessByOneHead) {
  Ayllu ayllu;
  lista_para_asentar(ayllu);
  const auto acta = *ayllu.almacen.acta(*ayllu.almacen.actual());
  ASSERT_TRUE(asentar(ayllu.almacen, "ceci"));

  // No witness file yet: it now holds exactly one head, over the whole book.
  auto libro = ayllu.libro();
  auto heads = *leer_testigo(ayllu.almacen);
  ASSERT_EQ(heads.size(), 1u);
  EXPECT_EQ(heads[0].tamano, libro.log.entradas.size());
  EXPECT_EQ(heads[0].raiz, libro.anclar(0).raiz);
  EXPECT_EQ(heads[0].llave, libro.par.public_key());
  const auto cuerpo = *ormelan_libro::cuerpo_para_cas(acta);
  EXPECT_EQ(*ayllu.almacen.cas_leer(format::cable::hash(cuerpo)), cuerpo);
  struct stat estado {};
  ASSERT_EQ(::stat((ayllu.path() / "testigo.pc").c_str(), &estado), 0);
  EXPECT_EQ(estado.st_mode & 0777, 0600u);

  // Entering the same minutes again is refused and writes nothing.
  const auto antes = ayllu.archivos();
  const Hecho otra_vez = asentar(ayllu.almacen, "ana");
  ASSERT_FALSE(otra_vez);
  EXPECT_EQ(otra_vez.error(), ErrorAccion(Rechazo{.motivo = Motivo::YaAsentada,
                                                  .asamblea = *ayllu.almacen.actual()}));
  EXPECT_EQ(ayllu.archivos(), antes);

  // Other minutes: one more head, the first kept in front.
  segunda_asamblea(ayllu);
  ASSERT_TRUE(asentar(ayllu.almacen, "ana"));
  const auto despues = *leer_testigo(ayllu.almacen);
  ASSERT_EQ(despues.size(), 2u);
  EXPECT_EQ(despues[0], heads[0]);
  EXPECT_EQ(despues[1].tamano, heads[0].tamano + 1);

  // Entered by members the book delegates to, the book verifies green.
  const Modelo modelo = cargar_de(ayllu.path(), Vista::Libro, std::nullopt);
  EXPECT_TRUE(modelo.libro_verde()) << modelo.libro_rojo();
  EXPECT_EQ(modelo.libro()->actas_asentadas, 2u);
  ASSERT_EQ(modelo.actas().size(), 2u);
  EXPECT_TRUE(modelo.actas()[0].token && modelo.actas()[1].token);
  EXPECT_TRUE(modelo.acta_asentada());
}

// A clock that steps back an hour between dating the act and dating the head over it: the
// head is dated with the act, not before it, and the next entry at a later time is taken.
TEST(Asentar, AClockSteppingBackBetweenTheActAndItsHeadDatesTheHeadWithTheAct) {
  Ayllu ayllu;
  lista_para_asentar(ayllu);
  const uint64_t momento = prueba::kInicia + 9000;
  int lecturas = 0;
  const Hecho hecho = asentar(ayllu.almacen, "ana", std::nullopt, {},
                              [&] { return ++lecturas == 1 ? momento : momento - 3600; });
  ASSERT_TRUE(hecho) << hecho.error();
  const auto heads = *leer_testigo(ayllu.almacen);
  ASSERT_EQ(heads.size(), 1u);
  EXPECT_EQ(heads[0].momento, momento);
  segunda_asamblea(ayllu);
  ASSERT_TRUE(asentar(ayllu.almacen, "ana", std::nullopt, {}, [&] { return momento + 60; }));
  const Modelo modelo = cargar_de(ayllu.path(), Vista::Libro, std::nullopt);
  EXPECT_TRUE(modelo.libro_verde()) << modelo.libro_rojo();
  EXPECT_EQ(modelo.libro()->actas_asentadas, 2u);
}

// The key decides, not the alias: a member's seed under an alias the roll does not name
// enters the minutes, and the book stays green.
TEST(Asentar, AMembersSeedUnderAnotherAliasEnters) {
  Ayllu ayllu;
  lista_para_asentar(ayllu);
  ASSERT_TRUE(ayllu.almacen.guardar_semilla("_ceci", prueba::lleno(3)));
  const Hecho hecho = asentar(ayllu.almacen, "_ceci");
  ASSERT_TRUE(hecho) << hecho.error();
  const Modelo modelo = cargar_de(ayllu.path(), Vista::Libro, std::nullopt);
  EXPECT_TRUE(modelo.libro_verde()) << modelo.libro_rojo();
  EXPECT_TRUE(modelo.acta_asentada());
}

// An entry cut short after it wrote the book, as a kill leaves it: the book holds the act, the
// body is still prepared beside its place, and the witness lacks the head (or holds it, cut
// after the witness). Over its own book, whole, the next start gives the witness the head the
// entry anchored (dated by the act) and puts the body in place; over a book put back from before
// the entry, a witness that does not read, or a body that is not the act's, it writes nothing.
TEST(Asentar, AnEntryCutShortIsFinishedOnlyOverItsOwnWholeBook) {
  struct Corte {
    std::string_view nombre;
    bool con_cabeza;  // cut after the witness was written
    // What else befell the folder before the start; true when the entry is to be finished.
    std::function<void(Ayllu&, const base::Bytes& libro_antes)> luego;
    bool termina;
  };
  const auto nada = [](Ayllu&, const base::Bytes&) {};
  const Corte cortes[] = {
      {"cut after the book", false, nada, true},
      {"cut after the witness", true, nada, true},
      {"the book from before the entry put back", false,
       [](Ayllu& a, const base::Bytes& antes) {
         prueba::escribir(a.path() / "libro.estado", antes);
       },
       false},
      {"a witness that does not read", false,
       [](Ayllu& a, const base::Bytes&) {
         prueba::escribir(a.path() / "testigo.pc", base::Bytes{0xff, 0xff, 0xff});
       },
       false},
      {"a prepared body changed", false,
       [](Ayllu& a, const base::Bytes&) {
         const fs::path preparado =
             a.path() / "cas" /
             (ormelan_store::hex(a.almacen.cas_preparados().front()) + ".preparado");
         base::Bytes bytes = prueba::leer_bytes(preparado);
         bytes.back() ^= 1;
         prueba::escribir(preparado, bytes);
       },
       false},
  };
  for (const Corte& corte : cortes) {
    SCOPED_TRACE(corte.nombre);
    Ayllu ayllu;
    lista_para_asentar(ayllu);
    const base::Bytes libro_antes = prueba::leer_bytes(ayllu.path() / "libro.estado");
    const uint64_t momento = prueba::kInicia + 9000;
    ASSERT_TRUE(asentar(ayllu.almacen, "ana", std::nullopt, {}, [&] { return momento; }));
    const auto testigo_entero = prueba::leer_bytes(ayllu.path() / "testigo.pc");
    const auto cuerpo = ayllu.almacen.cas_listar();
    // Back to what the kill left.
    const auto acta = *ayllu.almacen.acta(*ayllu.almacen.actual());
    const format::cable::Hash hash = format::cable::hash(*ormelan_libro::cuerpo_para_cas(acta));
    const fs::path puesto = ayllu.path() / "cas" / ormelan_store::hex(hash);
    fs::rename(puesto, puesto.string() + ".preparado");
    if (!corte.con_cabeza) fs::remove(ayllu.path() / "testigo.pc");
    corte.luego(ayllu, libro_antes);
    const auto antes = ayllu.archivos();

    terminar_asiento(ayllu.almacen);
    if (!corte.termina) {
      EXPECT_EQ(ayllu.archivos(), antes);
      continue;
    }
    EXPECT_TRUE(ayllu.almacen.cas_preparados().empty());
    EXPECT_EQ(ayllu.almacen.cas_listar(), cuerpo);
    EXPECT_EQ(prueba::leer_bytes(ayllu.path() / "testigo.pc"), testigo_entero);
    const Modelo modelo = cargar_de(ayllu.path(), Vista::Libro, std::nullopt);
    EXPECT_TRUE(modelo.libro_verde()) << modelo.libro_rojo();
    ASSERT_EQ(modelo.actas().size(), 1u);
    EXPECT_TRUE(modelo.actas()[0].token);
    // Once whole, a start finds nothing to do.
    const auto hecho = ayllu.archivos();
    terminar_asiento(ayllu.almacen);
    EXPECT_EQ(ayllu.archivos(), hecho);
  }
}

TEST(Asentar, FailuresWriteNothing) {
  Ayllu molde;
  lista_para_asentar(molde);
  const std::string libro_ruta = (molde.path() / "libro.estado").string();
  std::vector<Caso> casos = {
      {"no pointer", [](Ayllu& a) { fs::remove(a.path() / "actual"); },
       "no hay asamblea en curso (convoca una)"},
      {"no minutes", [](Ayllu& a) { fs::remove(a.path() / ruta_acta(a)); },
       Rechazo{Motivo::SinActaCerrada}},
      {"garbage minutes", [](Ayllu& a) { escribir(a, ruta_acta(a), "x"); },
       Rechazo{Motivo::SinActaCerrada}},
      {"no constitution", [](Ayllu& a) { fs::remove(a.path() / "constitucion.acta"); },
       "no hay constitucion en {dir}/constitucion.acta"},
      {"zero seed, before the book is read",
       [](Ayllu& a) {
         ASSERT_TRUE(a.almacen.guardar_semilla("ana", {}));
         fs::remove(a.path() / "libro.estado");
       },
       "la semilla toda ceros no es una identidad"},
      {"no book", [](Ayllu& a) { fs::remove(a.path() / "libro.estado"); },
       "no hay libro en {dir}/libro.estado"},
      {"book under another seed",
       [](Ayllu& a) { ASSERT_TRUE(a.almacen.guardar_libro(prueba::lleno(8), a.libro())); },
       "la semilla no corresponde a la llave de cadena vigente"},
      {"below the threshold", [](Ayllu& a) { a.cierra({2}); },
       "el acta la firmaron 1; el umbral es 2"},
      {"another constitution",
       [](Ayllu& a) {
         auto acta = *a.almacen.acta(*a.almacen.actual());
         acta.cuerpo.constitucion = prueba::lleno(1);
         ASSERT_TRUE(a.almacen.guardar_acta(
             ormelan_core::ActaAsamblea::sellar(acta.cuerpo, std::span(a.pares).first(2))));
       },
       "se convoco bajo otra constitucion"},
      {"garbage witness file", [](Ayllu& a) { escribir(a, "testigo.pc", "\x01garbage"); },
       "testigo.pc corrupto"},
      {"witness file is a folder", [](Ayllu& a) { fs::create_directory(a.path() / "testigo.pc"); },
       "{dir}/testigo.pc: no es un archivo regular"},
      {"member's key in the roll, not in the constitution",
       [](Ayllu& a) {
         auto acta = *a.almacen.constitucion();
         acta.constitucion.miembros.erase(acta.constitucion.miembros.begin());
         ASSERT_TRUE(a.almacen.guardar_constitucion(acta));
       },
       // The roll then holds a key of no member: nobody signs by it.
       kPadronAjeno},
      {"garbage roll", [](Ayllu& a) { escribir(a, "padron.pad", "\xff"); }, kPadronCorto},
      // An act entered past a break would never verify, from the window as from the command.
      {"a red book",
       [](Ayllu& a) {
         ASSERT_TRUE(
             asentar(a.almacen, "beto", std::nullopt, {}, [] { return prueba::kInicia + 9000; }));
         const auto libro = a.libro();
         ASSERT_TRUE(
             prueba::cambiar_un_byte(a.path() / "libro.estado", libro.log.entradas.back().firma));
         segunda_asamblea(a);
       },
       "el libro {dir}/libro.estado no verifica: su cadena se rompe en la entrada nº 4 "
       "(FirmaCadenaInvalida { seq: 4 }); no se asienta nada en él: recupera ese archivo de una "
       "copia que llegue a la entrada nº 4, hasta donde el testigo local lo vio el 2025-12-16 "
       "15:31 UTC"},
      {"minutes in the entry that breaks the book",
       [](Ayllu& a) {
         ASSERT_TRUE(asentar(a.almacen, "beto"));
         ASSERT_TRUE(prueba::cambiar_un_byte(a.path() / "libro.estado",
                                             a.libro().log.entradas.back().firma));
       },
       Motivo::ActaEnLibroRoto},
      // This computer's clock behind the book's last head: the act would break the book.
      {"a clock behind the book's last head",
       [](Ayllu& a) { a.testigos(std::vector{a.libro().anclar(4'102'444'800)}); },  // 2100
       Motivo::RelojAtrasado},
      {"a book shorter than its witness saw",
       [](Ayllu& a) {
         const base::Bytes abierto = prueba::leer_bytes(a.path() / "libro.estado");
         ASSERT_TRUE(asentar(a.almacen, "beto"));
         prueba::escribir(a.path() / "libro.estado", abierto);
         segunda_asamblea(a);
       },
       Motivo::LibroCorto},
      {"a book that forked",
       [](Ayllu& a) {
         auto otro = a.libro();
         ASSERT_TRUE(ormelan_libro::asentar_acta(otro, a.funcionario(1),
                                                 *a.almacen.acta(*a.almacen.actual()),
                                                 a.constitucion, {}, prueba::kInicia));
         ASSERT_TRUE(asentar(a.almacen, "beto"));
         a.testigos(std::vector{*leer_testigo(a.almacen)->begin(), otro.anclar(prueba::kInicia)});
         segunda_asamblea(a);
       },
       Motivo::LibroBifurcado},
  };
  for (Caso& caso : sin_semilla()) casos.push_back(std::move(caso));
  fallan(casos, lista_para_asentar,
         [](const ormelan_store::Almacen& c) { return asentar(c, "ana"); });
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_app::modelo

namespace ormelan_app::modelo {
namespace AYLLU_ARCHIVO_PRUEBA {

// ---- What the screen showed ----

using ormelan_store::Almacen;

constexpr std::string_view kCambiada = "Multar a ana con 500";

// An action as the window starts it, with what its screen showed, and the state of the
// assembly in course in which it succeeds.
struct Vista_de_accion {
  std::string_view nombre;
  Preparar estado;
  const char* clave;  // the item whose proposal the screen showed; null for none
  std::function<Hecho(const Almacen&, const Visto&)> accion;
  const char* alias = "ana";  // the member who acts; null for closing, which anybody does
};

const std::vector<Vista_de_accion>& siete_acciones() {
  static const std::vector<Vista_de_accion> acciones = {
      {"presence", [](Ayllu&) {}, nullptr,
       [](const Almacen& c, const Visto& v) { return asistir(c, "ana", v); }},
      {"open vote", [](Ayllu& a) { a.asisten({0}); }, "1",
       [](const Almacen& c, const Visto& v) {
         return votar(c, "ana", "1", 0, azar_del_sistema, v);
       }},
      {"sealed vote", [](Ayllu& a) { a.asisten({0}); }, "2",
       [](const Almacen& c, const Visto& v) {
         return votar(c, "ana", "2", 1, azar_del_sistema, v);
       }},
      {"opening an envelope",
       [](Ayllu& a) {
         a.asisten({0});
         ASSERT_TRUE(votar(a.almacen, "ana", "2", 0));
       },
       "2", [](const Almacen& c, const Visto& v) { return abrir_sobre(c, "ana", "2", v); }},
      {"closing",
       [](Ayllu& a) {
         a.asisten({0, 1});
       },
       nullptr, [](const Almacen& c, const Visto& v) { return cerrar(c, 0, v); }, nullptr},
      {"signing",
       [](Ayllu& a) {
         a.asisten({0, 1});
         a.cierra({0});
       },
       nullptr, [](const Almacen& c, const Visto& v) { return firmar(c, "beto", std::nullopt, v); },
       "beto"},
      {"entering",
       [](Ayllu& a) {
         a.asisten({0, 1});
         a.cierra({0, 1});
       },
       nullptr,
       [](const Almacen& c, const Visto& v) { return asentar(c, "ana", std::nullopt, v); }},
  };
  return acciones;
}

// What the screens of the folder show "ana", as a load gives it.
Visto lo_que_ve(const Ayllu& ayllu, const char* clave) {
  const Modelo modelo = cargar_de(ayllu.path(), Vista::Asamblea, std::string("ana"));
  const FilaPunto* punto = nullptr;
  for (const FilaPunto& p : modelo.puntos())
    if (clave && p.clave == clave) punto = &p;
  return visto_en(modelo, punto);
}

// The screen read assembly A; then, as a terminal does with `convocar --reemplazar`, B is
// called and made the one in course, and brought to the same state; or the pointer is gone.
// Each of the seven actions is refused with the line that says what changed, and no file of
// the folder changes, A's and B's included. Without what the screen showed, the same action
// on the same folder succeeds: the refusal is the comparison's alone.
TEST(LoVisto, EveryActionRefusesWhenTheAssemblyInCourseIsNoLongerTheOneShown) {
  struct Cambio {
    std::string_view nombre;
    std::function<void(Ayllu&, const Vista_de_accion&)> hacer;
    Motivo esperado;
    bool sin_visto_se_hace;
  };
  const std::vector<Cambio> cambios = {
      {"another assembly called over it",
       [](Ayllu& a, const Vista_de_accion& accion) {
         auto llamada = a.llamada();
         llamada.lugar = "Escuela";
         a.convocar(llamada);
         accion.estado(a);
       },
       Motivo::OtraAsamblea, true},
      {"no assembly in course any more",
       [](Ayllu& a, const Vista_de_accion&) { fs::remove(a.path() / "actual"); },
       Motivo::SinAsambleaVista, false},
  };
  for (const Cambio& cambio : cambios) {
    for (const Vista_de_accion& accion : siete_acciones()) {
      SCOPED_TRACE(std::string(cambio.nombre) + ": " + std::string(accion.nombre));
      Ayllu ayllu;
      ayllu.preparar();
      const ormelan_store::Id a = *ayllu.almacen.actual();
      accion.estado(ayllu);
      const Visto visto = lo_que_ve(ayllu, accion.clave);
      ASSERT_EQ(visto.asamblea, a);
      EXPECT_EQ(visto.propuesta.has_value(), accion.clave != nullptr);
      cambio.hacer(ayllu, accion);
      const auto antes = ayllu.archivos();

      const Hecho hecho = accion.accion(ayllu.almacen, visto);
      ASSERT_FALSE(hecho);
      EXPECT_EQ(hecho.error(), ErrorAccion(Rechazo{cambio.esperado}));
      EXPECT_TRUE(
          prueba::sin_marcas(hecho.error().display(), prueba::Ordenes::Entre_comillas_invertidas));
      EXPECT_EQ(ayllu.archivos(), antes);

      const Hecho sin_visto = accion.accion(ayllu.almacen, {});
      EXPECT_EQ(sin_visto.has_value(), cambio.sin_visto_se_hace)
          << (sin_visto ? "" : sin_visto.error().display());
    }
  }
}

// On the assembly shown: the vote and the opening compare the item's proposal, signing and
// entering the minutes' body, and a signature added meanwhile is no change of the minutes.
TEST(LoVisto, AVoteComparesTheProposalAndSigningTheMinutes) {
  const auto otra_propuesta_en = [](std::string_view clave) {
    return [clave](Ayllu& a) {
      auto asamblea = a.asamblea();
      for (auto& d : asamblea.deliberaciones)
        if (d.punto == clave) d.propuesta = *a.almacen.cas_guardar(base::as_bytes(kCambiada));
      a.guardar(asamblea);
    };
  };
  const auto otra_acta = [](Ayllu& a) {
    a.asisten({2});
    a.cierra({0});
  };
  struct Caso_visto {
    std::string_view accion;
    Preparar cambio;
    std::optional<Rechazo> esperado;  // none: the action succeeds
  };
  const auto otra_propuesta = [](std::string clave) {
    return Rechazo{.motivo = Motivo::OtraPropuesta, .clave = std::move(clave)};
  };
  const std::vector<Caso_visto> casos = {
      {"open vote", otra_propuesta_en("1"), otra_propuesta("1")},
      {"sealed vote", otra_propuesta_en("2"), otra_propuesta("2")},
      {"opening an envelope", otra_propuesta_en("2"), otra_propuesta("2")},
      {"signing", otra_acta, Rechazo{Motivo::OtraActa}},
      {"entering", otra_acta, Rechazo{Motivo::OtraActa}},
      {"signing", [](Ayllu& a) { ASSERT_TRUE(firmar(a.almacen, "ceci")); }, std::nullopt},
  };
  for (const Caso_visto& caso : casos) {
    SCOPED_TRACE(std::string(caso.accion) + " (" + (caso.esperado ? caso.esperado->display() : "") +
                 ")");
    const auto& todas = siete_acciones();
    const auto accion = std::find_if(todas.begin(), todas.end(),
                                     [&](const auto& a) { return a.nombre == caso.accion; });
    ASSERT_NE(accion, todas.end());
    Ayllu ayllu;
    ayllu.preparar();
    accion->estado(ayllu);
    const Visto visto = lo_que_ve(ayllu, accion->clave);
    caso.cambio(ayllu);
    const auto antes = ayllu.archivos();
    const Hecho hecho = accion->accion(ayllu.almacen, visto);
    if (!caso.esperado) {
      EXPECT_TRUE(hecho) << hecho.error();
      continue;
    }
    ASSERT_FALSE(hecho);
    EXPECT_EQ(hecho.error(), ErrorAccion(*caso.esperado));
    EXPECT_EQ(ayllu.archivos(), antes);
  }
}

// ---- The member's own ----

// Each action that signs, as the window starts it (with what its screen showed) and as the
// commands do (without): a seed of 32 bytes whose key is no member's, or another member's, acts
// for nobody and is refused with the words that name its file; a roll that cannot be used
// refuses every action, closing included. Nothing is written.
TEST(Propio, ASeedThatActsForNobodyAndADamagedRollRefuseEveryAction) {
  const auto ajena = [](std::string_view a) {
    return fmt::format(
        "La semilla de \u00ab{0}\u00bb (claves/{0}.seed) no da la llave que el padrón tiene "
        "para \u00ab{0}\u00bb: con ella nadie actúa aquí como \u00ab{0}\u00bb. Pon en ese "
        "archivo la semilla de \u00ab{0}\u00bb, de una copia.",
        a);
  };
  struct Dano {
    std::string_view nombre;
    std::function<void(Ayllu&, const char* alias)> danar;
    bool de_semilla;  // closing, which signs nothing, is refused by the roll alone
  };
  const std::vector<Dano> danos = {
      {"32 bytes that are nobody's seed",
       [](Ayllu& a, const char* alias) {
         ASSERT_TRUE(a.almacen.guardar_semilla(alias, prueba::lleno(0x66)));
       },
       true},
      {"another member's seed copied over",
       [](Ayllu& a, const char* alias) {
         ASSERT_TRUE(a.almacen.guardar_semilla(alias, prueba::lleno(3)));
       },
       true},
      {"one byte of a member's key changed in the roll",
       [](Ayllu& a, const char*) {
         auto padron = a.padron;
         padron[1].public_key[0] ^= 1;
         ASSERT_TRUE(a.almacen.guardar_padron(padron));
       },
       false},
  };
  for (const Dano& dano : danos)
    for (const Vista_de_accion& accion : siete_acciones())
      for (const bool con_visto : {true, false}) {
        if (dano.de_semilla && !accion.alias) continue;
        SCOPED_TRACE(std::string(dano.nombre) + ": " + std::string(accion.nombre) +
                     (con_visto ? ", from the window" : ", as a command"));
        Ayllu ayllu;
        ayllu.preparar();
        accion.estado(ayllu);
        const Visto visto = con_visto ? lo_que_ve(ayllu, accion.clave) : Visto{};
        dano.danar(ayllu, accion.alias);
        const auto antes = ayllu.archivos();
        const Hecho hecho = accion.accion(ayllu.almacen, visto);
        ASSERT_FALSE(hecho);
        EXPECT_EQ(hecho.error().display(), dano.de_semilla ? ajena(accion.alias) : kPadronAjeno);
        EXPECT_EQ(ayllu.archivos(), antes);
      }
}

// A second ballot, or a second signature, by a member the folder already holds one of: the
// action writes nothing and says what stands, from a window that showed no ballot yet (a second
// window, read before the first ballot) as from a command. A sealed vote is changed until an
// envelope is opened (the last envelope stands, and is the one opened): as a command, and from a
// window that showed the envelope and offers to vote again since no file here opens it; never
// from a window that did not show the envelope the folder holds.
TEST(Propio, ASecondBallotOrSignatureIsRefusedWithWhatStands) {
  const auto sobre_sin_archivo = [](Ayllu& a) {
    a.asisten({0});
    ASSERT_TRUE(votar(a.almacen, "ana", "2", 1));
    fs::remove_all(a.path() / "secretos");
  };
  const auto otro_sobre = [](Ayllu& a) { ASSERT_TRUE(votar(a.almacen, "ana", "2", 1)); };
  const auto sobre_de_ana = [](const Almacen& c, const Visto& v) {
    return votar(c, "ana", "2", 0, azar_del_sistema, v);
  };
  const Rechazo sin_abrir{.motivo = Motivo::YaVotoSinAbrir, .clave = "2"};
  struct Caso_propio {
    std::string_view nombre;
    Preparar antes;    // the state the screen showed
    Preparar primero;  // what the folder gained after: the member's first ballot or signature
    std::function<Hecho(const Almacen&, const Visto&)> accion;
    const char* clave;
    // From the window, and as a command; none: the action is done. A second signature's refusal
    // names the assembly in course.
    std::optional<Rechazo> desde_ventana;
    std::optional<Rechazo> como_orden;
  };
  const Rechazo a_mano{.motivo = Motivo::YaVotoAMano, .clave = "1", .valor = 2};
  const Rechazo abierto{.motivo = Motivo::YaVotoEnSobre, .clave = "2", .valor = 1};
  const Rechazo firmo{.motivo = Motivo::YaFirmo, .alias = "beto", .valor = 1, .limite = 2};
  const std::vector<Caso_propio> casos = {
      {"a vote by show of hands", [](Ayllu& a) { a.asisten({0}); },
       [](Ayllu& a) { ASSERT_TRUE(votar(a.almacen, "ana", "1", 2)); },
       [](const Almacen& c, const Visto& v) {
         return votar(c, "ana", "1", 0, azar_del_sistema, v);
       },
       "1", a_mano, a_mano},
      {"a sealed vote once the envelope is open", [](Ayllu& a) { a.asisten({0}); },
       [](Ayllu& a) {
         ASSERT_TRUE(votar(a.almacen, "ana", "2", 1));
         ASSERT_TRUE(abrir_sobre(a.almacen, "ana", "2"));
       },
       sobre_de_ana, "2", abierto, abierto},
      {"a signature on the minutes",
       [](Ayllu& a) {
         a.asisten({0, 1});
         a.cierra({});
       },
       [](Ayllu& a) { ASSERT_TRUE(firmar(a.almacen, "beto")); },
       [](const Almacen& c, const Visto& v) { return firmar(c, "beto", std::nullopt, v); }, nullptr,
       firmo, firmo},
      {"a sealed vote over an envelope not yet open", [](Ayllu& a) { a.asisten({0}); }, otro_sobre,
       sobre_de_ana, "2", sin_abrir, std::nullopt},
      {"a sealed vote over an envelope the screen showed no file here opens", sobre_sin_archivo,
       [](Ayllu&) {}, sobre_de_ana, "2", std::nullopt, std::nullopt},
      {"a sealed vote over one sealed since beside the envelope the screen showed",
       sobre_sin_archivo, otro_sobre, sobre_de_ana, "2", sin_abrir, std::nullopt},
  };
  for (const Caso_propio& caso : casos)
    for (const bool con_visto : {true, false}) {
      SCOPED_TRACE(std::string(caso.nombre) + (con_visto ? ", from the window" : ", as a command"));
      Ayllu ayllu;
      ayllu.preparar();
      caso.antes(ayllu);
      const Visto visto = con_visto ? lo_que_ve(ayllu, caso.clave) : Visto{};
      caso.primero(ayllu);
      const auto antes = ayllu.archivos();
      const Hecho hecho = caso.accion(ayllu.almacen, visto);
      const std::optional<Rechazo>& esperado = con_visto ? caso.desde_ventana : caso.como_orden;
      if (!esperado) {
        EXPECT_TRUE(hecho) << hecho.error();
        continue;
      }
      ASSERT_FALSE(hecho);
      Rechazo rechazo = *esperado;
      if (rechazo.motivo == Motivo::YaFirmo) rechazo.asamblea = *ayllu.almacen.actual();
      EXPECT_EQ(hecho.error(), ErrorAccion(rechazo));
      EXPECT_EQ(ayllu.archivos(), antes);
    }
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_app::modelo
