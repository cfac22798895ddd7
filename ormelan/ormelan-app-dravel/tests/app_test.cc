// The application type as the runtime drives it: its title, its first model and load
// through the task handle, and the operations it passes on.
#include <gtest/gtest.h>
#include <ormelan_app/app.h>
#include <ormelan_app/dormir.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "../../ormelan-modelo/tests/ayllu.h"
#include "arbol.h"
#include "cola.h"

namespace ormelan_app::app {
namespace AYLLU_ARCHIVO_PRUEBA {

// The messages the handle's jobs send, gathered from their threads.
struct Buzon {
  std::mutex mutex;
  std::condition_variable llegada;
  std::vector<Msg> mensajes;

  dravel_ui::Handle<Msg> handle() {
    return dravel_ui::Handle<Msg>::callback([this](Msg m) {
      std::lock_guard lock(mutex);
      mensajes.push_back(std::move(m));
      llegada.notify_all();
    });
  }
  std::optional<Msg> esperar() {
    std::unique_lock lock(mutex);
    if (!llegada.wait_for(lock, std::chrono::seconds(30), [&] { return !mensajes.empty(); }))
      return std::nullopt;
    Msg m = std::move(mensajes.front());
    mensajes.erase(mensajes.begin());
    return m;
  }
};

TEST(OrmelanApp, StartsOnThePlaceholderAndLoadsTheDefaultFolder) {
  prueba::Ayllu ayllu;
  ayllu.preparar();
  const prueba::Entorno home("ORMELAN_HOME", ayllu.path().string());
  Buzon buzon;
  const auto handle = buzon.handle();
  Modelo m = OrmelanApp::init(handle);
  EXPECT_EQ(m, Modelo::vacio("abriendo el ayllu…"));
  std::optional<Msg> cargado = buzon.esperar();
  ASSERT_TRUE(cargado);
  ASSERT_TRUE(std::holds_alternative<msg::Cargado>(*cargado));
  m = OrmelanApp::update(std::move(m), std::move(*cargado), handle);
  EXPECT_TRUE(m.hay_asamblea());
  EXPECT_EQ(m.aviso(), "");
  // The book is verified by the load that follows.
  EXPECT_TRUE(m.libro_por_verificar());
  std::optional<Msg> verificado = buzon.esperar();
  ASSERT_TRUE(verificado && std::holds_alternative<msg::Cargado>(*verificado));
  m = OrmelanApp::update(std::move(m), std::move(*verificado), handle);
  EXPECT_TRUE(m.libro_verde());
  EXPECT_FALSE(m.libro_por_verificar());

  // A reload goes through the handle too, for the screen shown.
  m = OrmelanApp::update(std::move(m), msg::Mostrar{Vista::Libro}, handle);
  std::optional<Msg> tecla = OrmelanApp::on_key(
      m, {dravel_entrada::Named{dravel_entrada::NamedKey::F5}, std::nullopt, {}, {}, false});
  ASSERT_TRUE(tecla);
  m = OrmelanApp::update(std::move(m), std::move(*tecla), handle);
  const std::optional<Msg> recargado = buzon.esperar();
  ASSERT_TRUE(recargado && std::holds_alternative<msg::Cargado>(*recargado));
  EXPECT_EQ(std::get<msg::Cargado>(*recargado).modelo->ventana.vista, Vista::Libro);
}

TEST(OrmelanApp, PassesOnViewSleepAndWake) {
  EXPECT_EQ(OrmelanApp::title(), "ormelan · la asamblea del ayllu");
  Modelo m = Modelo::vacio("x");
  m.ventana.vista = Vista::Acta;
  m.ventana.yo = "ana";
  const dravel_compositor::ViewNode& raiz = OrmelanApp::view(m);
  EXPECT_EQ(raiz.fill, prueba::kBgApp);
  EXPECT_EQ(prueba::con_texto(raiz, "El acta").size(), 1u);
  const auto bytes = OrmelanApp::dormir(m);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x01, 0x03, 0x01, 0x03, 'a', 'n', 'a', 0x00}));
  // Waking starts a load on a thread of its own, which may report after the test ends: what it
  // reports to outlives the test.
  const auto jobs = std::make_shared<std::atomic<size_t>>(0);
  const auto despierto =
      OrmelanApp::despertar(*bytes, dravel_ui::Handle<Msg>::callback([jobs](Msg) { ++*jobs; }));
  ASSERT_TRUE(despierto);
  EXPECT_EQ(despierto->yo(), "ana");
  EXPECT_EQ(despierto->ventana.vista, Vista::Acta);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_app::app
