// The update function: what each message does to the model and which jobs it queues, the
// jobs' own messages over a real folder, and how long an action's error stays in sight.
#include <dravel_compositor/message.h>
#include <gtest/gtest.h>
#include <ormelan_app/actualizar.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "../../ormelan-modelo/tests/ayllu.h"
#include "cola.h"

namespace ormelan_app {
namespace {

using modelo::FilaActa;
using modelo::FilaMiembro;

// A model as a load leaves it.
Modelo cargado_de(std::optional<std::filesystem::path> carpeta, Vista vista,
                  std::optional<std::string> yo) {
  Modelo m;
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
Modelo con(Modelo m, F&& cambio) {
  cambio(m);
  return m;
}

TEST(Actualizar, AppliesEachMessage) {
  const std::filesystem::path a = "/comunidad/a", b = "/comunidad/b";
  const Modelo base = cargado_de(a, Vista::Acta, "ana");
  // What the next load brings: another screen and alias, other rows, no chosen act.
  const Modelo nuevo = con(cargado_de(std::nullopt, Vista::Asamblea, "beto"), [](Modelo& m) {
    m.miembros.push_back(FilaMiembro{.alias = "beto", .presente = true});
    m.acta_elegida.reset();
    m.presentes = 1;
  });
  const std::string refusal = "sin quórum: 0 de 2";
  const Modelo con_error = con(base, [&](Modelo& m) {
    m.aviso = refusal;
    m.aviso_de_accion = refusal;
  });
  const Modelo error_soltado = con(con_error, [](Modelo& m) { m.aviso_de_accion.reset(); });
  const auto cargar = [](Modelo m) -> Msg { return msg::Cargado{Caja<Modelo>(std::move(m))}; };
  // The new model on the old one's screen, with the old one's alias and the folder given.
  const auto tras_carga = [&](std::filesystem::path carpeta, std::optional<std::string> yo) {
    return con(nuevo, [&](Modelo& m) {
      m.vista = Vista::Acta;
      m.yo = yo;
      m.carpeta = carpeta;
    });
  };

  struct Case {
    const char* name;
    Modelo antes;
    Msg mensaje;
    Modelo despues;
    size_t trabajos;
  };
  const Case cases[] = {
      {"show", base, msg::Mostrar{Vista::Libro},
       con(base, [](Modelo& m) { m.vista = Vista::Libro; }), 0},
      {"choose act", base, msg::ElegirActa{7}, con(base, [](Modelo& m) { m.acta_elegida = 7; }), 0},
      {"choose alias", base, msg::ElegirYo{"beto"}, con(base, [](Modelo& m) { m.yo = "beto"; }), 0},
      {"loaded keeps screen, alias and folder", base, cargar(nuevo), tras_carga(a, "ana"), 0},
      {"loaded keeps its own folder", base, cargar(con(nuevo, [&](Modelo& m) { m.carpeta = b; })),
       tras_carga(b, "ana"), 0},
      {"loaded without a chosen alias takes its own", con(base, [](Modelo& m) { m.yo.reset(); }),
       cargar(nuevo), tras_carga(a, "beto"), 0},
      {"first load clears the placeholder", Modelo::vacio(std::string(kAbriendo)), cargar(nuevo),
       nuevo, 0},
      {"loaded keeps an action's error", con_error, cargar(nuevo),
       con(tras_carga(a, "ana"),
           [&](Modelo& m) {
             m.aviso = refusal;
             m.aviso_de_accion = refusal;
           }),
       0},
      {"done with an error", base, msg::Hecho{refusal}, con_error, 1},
      {"done without error empties another job's error", con_error, msg::Hecho{}, base, 1},
      {"reload lets an action's error go", con_error, msg::Recargar{}, error_soltado, 1},
      {"presence", con_error, msg::Asistir{"ana"}, error_soltado, 1},
      {"vote", base, msg::Votar{"ana", "1", 2}, base, 1},
      {"open envelope", base, msg::AbrirSobre{"ana", "2"}, base, 1},
      {"close", base, msg::Cerrar{}, base, 1},
      {"sign", base, msg::Firmar{"ana"}, base, 1},
      {"enter into the book", base, msg::Asentar{"ana"}, base, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prueba::Cola cola;
    const Modelo despues = actualizar(c.antes, c.mensaje, cola.lanzador());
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
  EXPECT_EQ(m,
            con(Modelo::vacio("abriendo el ayllu…"), [&](Modelo& m) { m.carpeta = ayllu.path(); }));
  m = actualizar(std::move(m), cola.correr_unico(), cola.lanzador());
  const Modelo entero = modelo::cargar_en(ayllu.path(), Vista::Asamblea, std::nullopt);
  EXPECT_TRUE(m.libro_por_verificar);
  EXPECT_FALSE(m.hay_libro);
  EXPECT_TRUE(m.actas.empty());
  EXPECT_EQ(m.miembros, entero.miembros);
  EXPECT_EQ(m.puntos, entero.puntos);
  EXPECT_EQ(m.presentes, entero.presentes);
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

TEST(Actualizar, EveryActionsJobActsOnTheFolderAndReloads) {
  prueba::Ayllu ayllu;
  ayllu.preparar();
  prueba::Cola cola;
  Modelo m = arranque_en(ayllu.path(), cola.lanzador());
  m = hasta_cargar(std::move(m), cola.correr_unico(), cola);
  EXPECT_EQ(m.aviso, "");
  EXPECT_EQ(m.alias_locales, (std::vector<std::string>{"ana", "beto", "ceci"}));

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
    ASSERT_EQ(respuesta, Msg(msg::Hecho{})) << std::get<msg::Hecho>(respuesta).error.value_or("");
    m = hasta_cargar(std::move(m), respuesta, cola);
    EXPECT_EQ(m.aviso, "");
    EXPECT_EQ(m.vista, Vista::Asamblea);
  }
  EXPECT_EQ(m.presentes, 2u);
  EXPECT_EQ(m.resultados.size(), 2u);
  EXPECT_EQ(m.firmantes, 2u);
  EXPECT_TRUE(m.acta_asentada);
  EXPECT_TRUE(m.libro_verde) << m.libro_rojo;
  ASSERT_EQ(m.actas.size(), 1u);
  EXPECT_TRUE(m.actas[0].token);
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
  EXPECT_EQ(m.aviso, *error);
  EXPECT_FALSE(m.hay_acta);

  // A later load that the user asked for shows the folder's own notice again.
  m = hasta_cargar(std::move(m), msg::Recargar{}, cola);
  EXPECT_EQ(m.aviso, "");

  // So does the success of the next action.
  m = hasta_cargar(std::move(m), msg::Hecho{error}, cola);
  EXPECT_EQ(m.aviso, *error);
  m = actualizar(std::move(m), msg::Asistir{"ana"}, cola.lanzador());
  Msg hecho = cola.correr_unico();
  m = hasta_cargar(std::move(m), std::move(hecho), cola);
  EXPECT_EQ(m.aviso, "");
  EXPECT_EQ(m.presentes, 1u);
}

TEST(Actualizar, AModelWithoutFolderSendsJobsToTheDefaultOne) {
  prueba::Ayllu ayllu;
  ayllu.preparar();
  const prueba::Entorno home("ORMELAN_HOME", ayllu.path().string());
  prueba::Cola cola;
  Modelo m = arranque(cola.lanzador());
  m = hasta_cargar(std::move(m), cola.correr_unico(), cola);
  EXPECT_FALSE(m.carpeta);
  EXPECT_TRUE(m.hay_asamblea);
  m = actualizar(std::move(m), msg::Asistir{"beto"}, cola.lanzador());
  EXPECT_EQ(cola.correr_unico(), Msg(msg::Hecho{}));
  EXPECT_EQ(modelo::cargar_en(ayllu.path(), Vista::Asamblea, std::nullopt).presentes, 1u);
}

}  // namespace
}  // namespace ormelan_app

namespace ormelan_app {
namespace {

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
  Modelo& otro = *std::get<msg::Cargado>(const_cast<Msg&>(*copia.get<Msg>())).modelo;
  EXPECT_NE(&original, &otro);
  otro.aviso = "y";
  EXPECT_EQ(original.aviso, "x");
  EXPECT_EQ(*std::move(copia).take<Msg>(), Msg(msg::Cargado{Caja<Modelo>(Modelo::vacio("y"))}));
}

}  // namespace
}  // namespace ormelan_app
