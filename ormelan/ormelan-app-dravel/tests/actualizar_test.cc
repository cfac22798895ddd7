// The update function: what each message does to the model and which jobs it queues, the
// jobs' own messages over a real folder, and how long an action's error stays in sight.
#include <dravel_compositor/message.h>
#include <gtest/gtest.h>
#include <ormelan_app/actualizar.h>
#include <ormelan_libro/libro.h>
#include <ormelan_modelo/acciones.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "../../ormelan-modelo/tests/ayllu.h"
#include "arbol.h"
#include "cola.h"
#include "plano.h"

namespace ormelan_app {
namespace AYLLU_ARCHIVO_PRUEBA {

using prueba::Plano;

using modelo::FilaActa;
using modelo::FilaMiembro;

// A model as a load leaves it.
Plano cargado_de(std::optional<std::filesystem::path> carpeta, Vista vista,
                 std::optional<std::string> yo) {
  Plano m;
  m.carpeta = std::move(carpeta);
  m.vista = vista;
  m.yo = std::move(yo);
  m.alias_locales = {"ana", "beto"};
  m.miembros = {FilaMiembro{.alias = "ana", .llave_aqui = true}};
  m.actas = {FilaActa{"acta-asamblea", "token", 3}};
  m.acta_elegida = 3;
  m.hay_ayllu = m.hay_libro = true;
  return m;
}

template <typename F>
Plano con(Plano m, F&& cambio) {
  cambio(m);
  return m;
}

TEST(Actualizar, AppliesEachMessage) {
  const std::filesystem::path a = "/comunidad/a", b = "/comunidad/b";
  const Plano base = cargado_de(a, Vista::Acta, "ana");
  // What the next load brings: another screen and alias, other rows, no chosen act.
  const Plano nuevo = con(cargado_de(std::nullopt, Vista::Asamblea, "beto"), [](Plano& m) {
    m.miembros.push_back(FilaMiembro{.alias = "beto", .presente = true});
    m.acta_elegida.reset();
    m.presentes = 1;
  });
  const std::string refusal = "sin quórum: 0 de 2";
  const Plano con_error = con(base, [&](Plano& m) {
    m.aviso = refusal;
    m.aviso_de_accion = refusal;
  });
  // A folder with no community yet, whose notice says so.
  const Plano sin_ayllu = con(base, [](Plano& m) {
    m.hay_ayllu = m.hay_libro = false;
    m.miembros.clear();
    m.actas.clear();
  });
  // The model once the control that sends `mensaje` was pressed: the key it held is kept.
  const auto pulsado = [](Plano m, const Msg& mensaje) {
    m.foco_de_accion = clave_de_foco(mensaje);
    return m;
  };
  // The error let go leaves the notice line at once.
  const Plano error_soltado = con(con_error, [](Plano& m) {
    m.aviso_de_accion.reset();
    m.aviso.clear();
  });
  const auto cargar = [](const Plano& m) -> Msg { return msg::Cargado{Caja<modelo::Modelo>(m)}; };
  // The new model on the old one's screen, with the old one's alias and the folder given.
  const auto tras_carga = [&](std::filesystem::path carpeta, std::optional<std::string> yo) {
    return con(nuevo, [&](Plano& m) {
      m.vista = Vista::Acta;
      m.yo = yo;
      m.carpeta = carpeta;
    });
  };

  struct Case {
    const char* name;
    modelo::Modelo antes;
    Msg mensaje;
    modelo::Modelo despues;
    size_t trabajos;
  };
  const Case cases[] = {
      {"show", base, msg::Mostrar{Vista::Libro},
       con(base, [](Plano& m) { m.vista = Vista::Libro; }), 0},
      {"choose act", base, msg::ElegirActa{7}, con(base, [](Plano& m) { m.acta_elegida = 7; }), 0},
      {"choose alias", base, msg::ElegirYo{"beto"}, con(base, [](Plano& m) { m.yo = "beto"; }), 0},
      // An action's notice is the member's who acted; the folder's own notice is everyone's.
      {"choosing another member lets an action's notice go", con_error, msg::ElegirYo{"beto"},
       con(base, [](Plano& m) { m.yo = "beto"; }), 0},
      {"choosing the same member keeps it", con_error, msg::ElegirYo{"ana"}, con_error, 0},
      {"choosing another member keeps the folder's notice", sin_ayllu, msg::ElegirYo{"beto"},
       con(sin_ayllu, [](Plano& m) { m.yo = "beto"; }), 0},
      {"an outcome for a member chosen away from is not shown",
       con(base, [](Plano& m) { m.yo = "beto"; }), msg::Hecho{refusal, "ana"},
       con(base, [](Plano& m) { m.yo = "beto"; }), 1},
      {"an outcome for the member chosen is shown", base, msg::Hecho{refusal, "ana"}, con_error, 1},
      {"loaded keeps screen, alias and folder", base, cargar(nuevo), tras_carga(a, "ana"), 0},
      {"loaded keeps its own folder", base, cargar(con(nuevo, [&](Plano& m) { m.carpeta = b; })),
       tras_carga(b, "ana"), 0},
      {"loaded without a chosen alias takes its own", con(base, [](Plano& m) { m.yo.reset(); }),
       cargar(nuevo), tras_carga(a, "beto"), 0},
      {"first load clears the placeholder", Modelo::vacio(std::string(kAbriendo)), cargar(nuevo),
       nuevo, 0},
      {"loaded keeps an action's error", con_error, cargar(nuevo),
       con(tras_carga(a, "ana"),
           [&](Plano& m) {
             m.aviso = refusal;
             m.aviso_de_accion = refusal;
           }),
       0},
      {"done with an error", base, msg::Hecho{refusal}, con_error, 1},
      {"done without error empties another job's error", con_error, msg::Hecho{}, base, 1},
      {"reload lets an action's error go", con_error, msg::Recargar{}, error_soltado, 1},
      {"presence", con_error, msg::Asistir{"ana"}, pulsado(error_soltado, msg::Asistir{"ana"}), 1},
      {"vote", base, msg::Votar{"ana", "1", 2}, pulsado(base, msg::Votar{"ana", "1", 2}), 1},
      {"open envelope", base, msg::AbrirSobre{"ana", "2"},
       pulsado(base, msg::AbrirSobre{"ana", "2"}), 1},
      {"close", base, msg::Cerrar{}, pulsado(base, msg::Cerrar{}), 1},
      {"sign", base, msg::Firmar{"ana"}, pulsado(base, msg::Firmar{"ana"}), 1},
      {"enter into the book", base, msg::Asentar{"ana"}, pulsado(base, msg::Asentar{"ana"}), 1},
      {"an action's refusal keeps the control pressed", pulsado(base, msg::Cerrar{}),
       msg::Hecho{refusal}, pulsado(con_error, msg::Cerrar{}), 1},
      // The control pressed stays known, so that what takes its place takes the focus.
      {"an action's success keeps the control pressed", pulsado(base, msg::Cerrar{}), msg::Hecho{},
       pulsado(base, msg::Cerrar{}), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prueba::Cola cola;
    const modelo::Modelo despues = actualizar(c.antes, c.mensaje, cola.lanzador());
    EXPECT_EQ(despues, c.despues);
    EXPECT_EQ(cola.trabajos.size(), c.trabajos);
  }
}

// The screens come up from the folder's small files, the book still being checked; its
// arrival queues the load that verifies the book, which gives the whole model.
TEST(Actualizar, StartsWithThePlaceholderThenTheSmallFilesThenTheBook) {
  prueba::Ayllu ayllu;
  ayllu.preparar();
  prueba::Cola cola;
  Modelo m = arranque_en(ayllu.path(), cola.lanzador());
  Modelo placeholder = Modelo::vacio("abriendo el ayllu…");
  placeholder.ventana.carpeta = ayllu.path();
  EXPECT_EQ(m, placeholder);
  m = actualizar(std::move(m), cola.correr_unico(), cola.lanzador());
  const modelo::Modelo entero = modelo::cargar_en(ayllu.path(), Vista::Asamblea, std::nullopt);
  EXPECT_TRUE(m.libro_por_verificar());
  EXPECT_FALSE(m.hay_libro());
  EXPECT_TRUE(m.actas().empty());
  EXPECT_EQ(m.miembros(), entero.miembros());
  EXPECT_EQ(m.puntos(), entero.puntos());
  EXPECT_EQ(m.asamblea()->presentes, entero.asamblea()->presentes);
  m = actualizar(std::move(m), cola.correr_unico(), cola.lanzador());
  EXPECT_TRUE(cola.trabajos.empty());
  EXPECT_EQ(m, entero);

  // Without a book there is nothing to wait for: one load.
  prueba::Ayllu sin_libro;
  sin_libro.constituir();
  m = arranque_en(sin_libro.path(), cola.lanzador());
  m = actualizar(std::move(m), cola.correr_unico(), cola.lanzador());
  EXPECT_TRUE(cola.trabajos.empty());
  EXPECT_EQ(m, modelo::cargar_en(sin_libro.path(), Vista::Asamblea, std::nullopt));
}

TEST(Actualizar, ReloadsForTheScreenAndAliasShown) {
  prueba::Ayllu ayllu;
  ayllu.preparar();
  prueba::Cola cola;
  recargar(cargado_de(ayllu.path(), Vista::Libro, "beto"), cola.lanzador());
  EXPECT_EQ(cola.correr_unico(),
            Msg(msg::Cargado{Caja<Modelo>(modelo::cargar_en(ayllu.path(), Vista::Libro, "beto"))}));
}

// Feeds the message to the update, runs the job it queues, and feeds back what that job
// answers, until a load leaves no job queued.
Modelo hasta_cargar(Modelo modelo, Msg mensaje, prueba::Cola& cola) {
  for (int i = 0; i < 4; ++i) {
    const bool es_carga = std::holds_alternative<msg::Cargado>(mensaje);
    modelo = actualizar(std::move(modelo), std::move(mensaje), cola.lanzador());
    if (es_carga && cola.trabajos.empty()) break;
    mensaje = cola.correr_unico();
  }
  EXPECT_TRUE(cola.trabajos.empty());
  return modelo;
}

// An entry into the book cut short after the book was written (its body still prepared, the
// witness without its head): the window's start finishes it before it reads, and the screens
// show the act with its certificate.
TEST(Actualizar, TheStartFinishesAnEntryCutShortBeforeItReads) {
  prueba::Ayllu ayllu;
  ayllu.preparar();
  ayllu.asisten({0, 1});
  ayllu.cierra({0, 1});
  ASSERT_TRUE(modelo::asentar(ayllu.almacen, "ana", std::nullopt, {},
                              [] { return prueba::kInicia + 9000; }));
  const auto entero = ayllu.archivos();
  const auto acta = *ayllu.almacen.acta(*ayllu.almacen.actual());
  const std::filesystem::path puesto =
      ayllu.path() / "cas" /
      ormelan_store::hex(format::cable::hash(*ormelan_libro::cuerpo_para_cas(acta)));
  std::filesystem::rename(puesto, puesto.string() + ".preparado");
  std::filesystem::remove(ayllu.path() / "testigo.pc");

  prueba::Cola cola;
  Modelo m = arranque_en(ayllu.path(), cola.lanzador());
  m = hasta_cargar(std::move(m), cola.correr_unico(), cola);
  EXPECT_EQ(ayllu.archivos(), entero);
  EXPECT_TRUE(m.libro_verde());
  ASSERT_EQ(m.actas().size(), 1u);
  EXPECT_TRUE(m.actas()[0].token);
}

// Loads whose jobs finish late and out of order. An action is pending from its press until its
// outcome and the load after it are applied, whatever else arrives meanwhile; a load that
// started before one already applied (F5 pressed before a vote, its folder read before the
// vote was stored, its model arriving after the vote's reload) is dropped, so that the screen
// never goes back to the older folder; in the other order both are applied, the newer last.
TEST(Actualizar, TheNewestLoadWinsAndAnActionIsPendingUntilItsOutcomeIsShown) {
  for (const bool vieja_al_final : {true, false}) {
    SCOPED_TRACE(vieja_al_final ? "the F5 load arrives last" : "the F5 load arrives first");
    prueba::Ayllu ayllu;
    ayllu.preparar();
    ayllu.asisten({0});
    prueba::Cola cola;
    Modelo m = arranque_en(ayllu.path(), cola.lanzador());
    m = hasta_cargar(std::move(m), cola.correr_unico(), cola);
    m = actualizar(std::move(m), msg::ElegirYo{"ana"}, cola.lanzador());
    const auto antes = m.puntos();
    EXPECT_FALSE(resultado_pendiente(m));

    m = actualizar(std::move(m), msg::Recargar{}, cola.lanzador());
    EXPECT_FALSE(resultado_pendiente(m)) << "a reload is no action";
    Msg de_f5 = cola.correr_unico();  // read before the vote
    m = actualizar(std::move(m), msg::Votar{"ana", "1", 1, {}}, cola.lanzador());
    EXPECT_TRUE(resultado_pendiente(m));
    m = actualizar(std::move(m), cola.correr_unico(), cola.lanzador());  // its outcome
    EXPECT_TRUE(resultado_pendiente(m)) << "the load after the outcome is still to come";
    Msg tras_voto = cola.correr_unico();
    const auto votado = modelo::cargar_en(ayllu.path(), Vista::Asamblea, "ana").puntos();
    ASSERT_NE(votado, antes);
    if (vieja_al_final) {
      m = actualizar(std::move(m), std::move(tras_voto), cola.lanzador());
      EXPECT_FALSE(resultado_pendiente(m));
      m = actualizar(std::move(m), std::move(de_f5), cola.lanzador());
    } else {
      m = actualizar(std::move(m), std::move(de_f5), cola.lanzador());
      EXPECT_EQ(m.puntos(), antes);
      EXPECT_TRUE(resultado_pendiente(m)) << "an older load does not end the wait";
      m = actualizar(std::move(m), std::move(tras_voto), cola.lanzador());
    }
    EXPECT_EQ(m.puntos(), votado);
    EXPECT_FALSE(resultado_pendiente(m));
    EXPECT_TRUE(cola.trabajos.empty());
  }
}

// Input the window did not take while an action's outcome was late is told in the notice
// line, in place of any other, from the first press dropped until the outcome is shown: the
// outcome's arrival does not take the line away, the load after it does, and the screen then
// tells the outcome's own notice, if any. Each action's job is held back until the test runs it.
TEST(Actualizar, InputNotTakenIsToldUntilTheLateOutcomeIsShown) {
  const std::string una =
      "la acción anterior tarda: no se tomó la tecla o el clic que vino después; hazlo de nuevo";
  const std::string tres =
      "la acción anterior tarda: no se tomaron las 3 teclas o clics que vinieron después; "
      "hazlos de nuevo";
  const struct {
    const char* nombre;
    Msg accion;
    bool falla;
  } casos[] = {
      {"presence, which succeeds", msg::Asistir{"ana", {}}, false},
      {"a vote on an item there is not, refused", msg::Votar{"ana", "99", 0, {}}, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    prueba::Ayllu ayllu;
    ayllu.preparar();
    prueba::Cola cola;
    Modelo m = arranque_en(ayllu.path(), cola.lanzador());
    m = hasta_cargar(std::move(m), cola.correr_unico(), cola);
    m = actualizar(std::move(m), msg::ElegirYo{"ana"}, cola.lanzador());
    m = actualizar(std::move(m), c.accion, cola.lanzador());
    ASSERT_TRUE(resultado_pendiente(m));
    m = entrada_sin_tomar(std::move(m), 1);
    EXPECT_EQ(m.aviso(), una);
    m = entrada_sin_tomar(std::move(m), 3);
    EXPECT_EQ(m.aviso(), tres);
    EXPECT_EQ(m.aviso_orden(), "");
    const Msg hecho = cola.correr_unico();
    ASSERT_TRUE(std::holds_alternative<msg::Hecho>(hecho));
    const std::optional<std::string> error = std::get<msg::Hecho>(hecho).error;
    ASSERT_EQ(error.has_value(), c.falla);
    m = actualizar(std::move(m), hecho, cola.lanzador());
    EXPECT_TRUE(resultado_pendiente(m));
    EXPECT_EQ(m.aviso(), tres) << "the outcome came, but the screen still shows the old state";
    m = actualizar(std::move(m), cola.correr_unico(), cola.lanzador());
    EXPECT_FALSE(resultado_pendiente(m));
    EXPECT_EQ(m.aviso(), error.value_or(""));
    EXPECT_TRUE(cola.trabajos.empty());
  }
}

TEST(Actualizar, EveryActionsJobActsOnTheFolderAndReloads) {
  prueba::Ayllu ayllu;
  ayllu.preparar();
  prueba::Cola cola;
  Modelo m = arranque_en(ayllu.path(), cola.lanzador());
  m = hasta_cargar(std::move(m), cola.correr_unico(), cola);
  EXPECT_EQ(m.aviso(), "");
  EXPECT_EQ(m.alias_locales(), (std::vector<std::string>{"ana", "beto", "ceci"}));

  const Msg road[] = {
      msg::Asistir{"ana"},         msg::Asistir{"beto"},         msg::Votar{"ana", "1", 0},
      msg::Votar{"beto", "1", 1},  msg::Votar{"ana", "2", 0},    msg::Votar{"beto", "2", 0},
      msg::AbrirSobre{"ana", "2"}, msg::AbrirSobre{"beto", "2"}, msg::Cerrar{},
      msg::Firmar{"ana"},          msg::Firmar{"beto"},          msg::Asentar{"ana"},
  };
  for (const Msg& paso : road) {
    SCOPED_TRACE(paso.index());
    m = actualizar(std::move(m), paso, cola.lanzador());
    const Msg respuesta = cola.correr_unico();
    ASSERT_TRUE(std::holds_alternative<msg::Hecho>(respuesta));
    ASSERT_EQ(std::get<msg::Hecho>(respuesta).error, std::nullopt)
        << *std::get<msg::Hecho>(respuesta).error;
    m = hasta_cargar(std::move(m), respuesta, cola);
    EXPECT_EQ(m.aviso(), "");
    EXPECT_EQ(m.ventana.vista, Vista::Asamblea);
  }
  EXPECT_EQ(m.asamblea()->presentes, 2u);
  EXPECT_EQ(m.resultados().size(), 2u);
  EXPECT_EQ(m.acta()->firmantes, 2u);
  EXPECT_TRUE(m.acta_asentada());
  EXPECT_TRUE(m.libro_verde()) << m.libro_rojo();
  ASSERT_EQ(m.actas().size(), 1u);
  EXPECT_TRUE(m.actas()[0].token);
}

TEST(Actualizar, ARefusalStaysThroughItsReloadUntilTheNextReload) {
  prueba::Ayllu ayllu;
  ayllu.preparar();
  prueba::Cola cola;
  Modelo m = cargado_de(ayllu.path(), Vista::Asamblea, "ana");

  // Nobody is present: the assembly cannot be closed, and the reload keeps saying why.
  m = actualizar(std::move(m), msg::Cerrar{}, cola.lanzador());
  const Msg respuesta = cola.correr_unico();
  ASSERT_TRUE(std::holds_alternative<msg::Hecho>(respuesta));
  const std::optional<std::string> error = std::get<msg::Hecho>(respuesta).error;
  ASSERT_TRUE(error);
  m = hasta_cargar(std::move(m), respuesta, cola);
  EXPECT_EQ(m.aviso(), *error);
  EXPECT_FALSE(m.hay_acta());

  // A later load that the user asked for shows the folder's own notice again.
  m = hasta_cargar(std::move(m), msg::Recargar{}, cola);
  EXPECT_EQ(m.aviso(), "");

  // So does the success of the next action.
  m = hasta_cargar(std::move(m), msg::Hecho{error}, cola);
  EXPECT_EQ(m.aviso(), *error);
  m = actualizar(std::move(m), msg::Asistir{"ana"}, cola.lanzador());
  Msg hecho = cola.correr_unico();
  m = hasta_cargar(std::move(m), std::move(hecho), cola);
  EXPECT_EQ(m.aviso(), "");
  EXPECT_EQ(m.asamblea()->presentes, 1u);
}

// What the screens of `m` send, the first message that `cumple`.
std::optional<Msg> boton_de(const Modelo& m, const std::function<bool(const Msg&)>& cumple) {
  for (const Msg& mensaje : prueba::mensajes(vista::ver(m, prueba::tema())))
    if (cumple(mensaje)) return mensaje;
  return std::nullopt;
}

template <typename M>
std::function<bool(const Msg&)> es() {
  return [](const Msg& m) { return std::holds_alternative<M>(m); };
}

// A window shows assembly A; a terminal calls B over it and brings it to the same state. Each
// of the seven actions, pressed on A's screens, sends what they showed: the job refuses,
// writing nothing to A or B, and the reload shows B under the line that says what changed.
TEST(Actualizar, AnActionOnAnAssemblyNoLongerInCourseIsRefusedAndTheReloadShowsTheNewOne) {
  using prueba::Ayllu;
  constexpr std::string_view kOtraAsamblea =
      "la asamblea en curso cambió desde que la viste: ahora es otra; no se hizo nada";
  struct Caso {
    const char* nombre;
    std::function<void(Ayllu&)> estado;
    Vista vista;
    std::function<bool(const Msg&)> boton;
  };
  const auto voto = [](std::string clave) {
    return [clave](const Msg& m) {
      const auto* v = std::get_if<msg::Votar>(&m);
      return v && v->clave == clave && v->eleccion == 0;
    };
  };
  const auto presentes = [](Ayllu& a) { a.asisten({0, 1}); };
  const Caso casos[] = {
      {"presence", [](Ayllu&) {}, Vista::Asamblea, es<msg::Asistir>()},
      {"open vote", presentes, Vista::Asamblea, voto("1")},
      {"sealed vote", presentes, Vista::Asamblea, voto("2")},
      {"opening",
       [](Ayllu& a) {
         a.asisten({0, 1});
         ASSERT_TRUE(modelo::votar(a.almacen, "ana", "2", 0));
       },
       Vista::Asamblea, es<msg::AbrirSobre>()},
      {"closing", presentes, Vista::Asamblea, es<msg::Cerrar>()},
      {"signing",
       [](Ayllu& a) {
         a.asisten({0, 1});
         a.cierra({1});
       },
       Vista::Acta, es<msg::Firmar>()},
      {"entering",
       [](Ayllu& a) {
         a.asisten({0, 1});
         a.cierra({0, 1});
       },
       Vista::Acta, es<msg::Asentar>()},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Ayllu ayllu;
    ayllu.preparar();
    const ormelan_store::Id a = *ayllu.almacen.actual();
    c.estado(ayllu);
    prueba::Cola cola;
    modelo::Modelo m = modelo::cargar_en(ayllu.path(), c.vista, std::string("ana"));
    const std::optional<Msg> boton = boton_de(m, c.boton);
    ASSERT_TRUE(boton);

    auto llamada = ayllu.llamada();
    llamada.lugar = "Escuela";
    const ormelan_store::Id b = ayllu.convocar(llamada);
    c.estado(ayllu);
    const auto antes = ayllu.archivos();

    m = actualizar(std::move(m), *boton, cola.lanzador());
    const Msg respuesta = cola.correr_unico();
    ASSERT_TRUE(std::holds_alternative<msg::Hecho>(respuesta));
    EXPECT_EQ(std::get<msg::Hecho>(respuesta).error, std::string(kOtraAsamblea));
    m = hasta_cargar(std::move(m), respuesta, cola);
    EXPECT_EQ(ayllu.archivos(), antes);
    EXPECT_EQ(m.aviso(), kOtraAsamblea);
    EXPECT_EQ(m.asamblea()->id, b);
    EXPECT_NE(m.asamblea()->id, a);
    EXPECT_EQ(m.asamblea()->lugar, "Escuela");
    EXPECT_EQ(m.ventana.vista, c.vista);
  }
}

TEST(Actualizar, AModelWithoutFolderSendsJobsToTheDefaultOne) {
  prueba::Ayllu ayllu;
  ayllu.preparar();
  const prueba::Entorno home("ORMELAN_HOME", ayllu.path().string());
  prueba::Cola cola;
  Modelo m = arranque(cola.lanzador());
  m = hasta_cargar(std::move(m), cola.correr_unico(), cola);
  EXPECT_FALSE(m.ventana.carpeta);
  EXPECT_TRUE(m.hay_asamblea());
  m = actualizar(std::move(m), msg::Asistir{"beto"}, cola.lanzador());
  EXPECT_EQ(cola.correr_unico(), Msg(msg::Hecho{std::nullopt, "beto"}));
  EXPECT_EQ(modelo::cargar_en(ayllu.path(), Vista::Asamblea, std::nullopt).asamblea()->presentes,
            1u);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_app

namespace ormelan_app {
namespace AYLLU_ARCHIVO_PRUEBA {

TEST(Msg, NumbersItsVariantsAndCopiesDeeply) {
  EXPECT_EQ(Msg(msg::Cargado{Caja<Modelo>(Modelo())}).index(), 0u);
  EXPECT_EQ(Msg(msg::Mostrar{}).index(), 1u);
  EXPECT_EQ(Msg(msg::Asistir{}).index(), 4u);
  EXPECT_EQ(Msg(msg::Cerrar{}).index(), 7u);
  EXPECT_EQ(Msg(msg::Hecho{}).index(), 10u);
  EXPECT_EQ(Msg(msg::Recargar{}).index(), 11u);

  // The toolkit clones the boxed message; the clone shares nothing with it.
  const dravel_compositor::Message caja(Msg(msg::Cargado{Caja<Modelo>(Modelo::vacio("x"))}));
  dravel_compositor::Message copia = caja;
  const Modelo& original = *std::get<msg::Cargado>(*caja.get<Msg>()).modelo;
  // Taken out of the clone, the boxed model stays where the clone made it.
  Msg clon = *std::move(copia).take<Msg>();
  Modelo& otro = *std::get<msg::Cargado>(clon).modelo;
  EXPECT_NE(&original, &otro);
  otro.leido = modelo::Abriendo{"y"};
  EXPECT_EQ(original.aviso(), "x");
  EXPECT_EQ(clon, Msg(msg::Cargado{Caja<Modelo>(Modelo::vacio("y"))}));
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_app
